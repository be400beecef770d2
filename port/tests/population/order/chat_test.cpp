// Two citizens chatting, observed through the recording doubles: each turn
// is one speaking burst with one voice line, so a chat of one line each
// lasts seconds, not minutes.
#include <gtest/gtest.h>

#include <string>

#include "../chat_pair.h"
#include "testkit/doubles/service_log.h"

namespace {

using chatpair::Ped;
using testkit::Services;

constexpr int kSpeaking = 10;

int count(const std::string& call) {
  int n = 0;
  for (const std::string& c : Services().calls) n += c == call;
  return n;
}

TEST(ChatOrder, EachTurnIsOneBurstWithOneLine) {
  Services().clear();
  Game& game = chatpair::twoCitizens();
  pedcity::seedFor16({{3, 0}});  // one line wanted
  Ped& a = game.peds.peds[0];
  Ped& b = game.peds.peds[1];
  game.peds.startTalk(a);
  ASSERT_EQ(a.chat.linesWanted, 1);

  // The ticks on which each ped steps in its turn, the partner first as the
  // ped loop takes them.
  int turnA = 0, turnB = 0, ticks = 0;
  while ((a.chat.talkRole != 0 || b.chat.talkRole != 0) && ticks < 10000) {
    if (b.chat.talkRole != 0) {
      turnB += b.chat.talkState == kSpeaking;
      chatpair::chatTick(game, b);
    }
    if (a.chat.talkRole != 0) {
      turnA += a.chat.talkState == kSpeaking;
      chatpair::chatTick(game, a);
    }
    ++ticks;
  }
  // The initiator's turn: its line (timer 61 -> 60), the burst's start
  // (60 -> 59), 59 ticks down to 0 and the tick that hands over. The
  // partner's: its line with the burst's start (60 -> 59), 59 ticks down to
  // 0 and the hand-over.
  EXPECT_EQ(turnA, 62);
  EXPECT_EQ(turnB, 61);
  EXPECT_EQ(count("Sound::conversation(1)"), 1);
  EXPECT_EQ(count("Sound::conversation(2)"), 1);
  EXPECT_LT(ticks, 300);
  Services().clear();
}

}  // namespace
