// HUD text: the story's text boxes, big texts and subtitles. They are HUD
// sprites (laid-out text blocks or rectangles of the always-loaded sheet)
// placed in a 1024 × 768 design space, kept in seven priority lists that
// live for the whole process, and drawn once a frame. Text sprites may be
// printed character by character (the typewriter).
//
// Sources: hudtext.cpp (sprites, lists, the sheet, drawing),
// hudtext_printing.cpp (the typewriter), hudtext_boxes.cpp (queued texts
// and the objective and help boxes), hudtext_layout.cpp (placing the boxes,
// clicks), hudtext_set.cpp (the text set's own calls).
//
// Everything here runs on the game thread.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/gametext.h"
#include "engine/spriteset.h"

namespace HudText {

// How a sprite's design area is fitted to the window horizontally; none of
// them stretches the 1024 units over the whole width.
inline constexpr uint32_t kAnchorLeft = 1;
inline constexpr uint32_t kAnchorRight = 2;  // tested first
inline constexpr uint32_t kAnchorCentred = 8;

inline constexpr int kDesignWidth = 1024;
inline constexpr int kDesignHeight = 768;
inline constexpr int kPriorities = 7;
inline constexpr int kStyleShadow = 14;
inline constexpr int kStylePlain = 16;
inline constexpr int kStyleOutlined = 17;

// Justifications of a text block (its width's top bits).
inline constexpr uint16_t kJustifyLeft = 0;
inline constexpr uint16_t kJustifyCentre = 0x4000;
inline constexpr uint16_t kJustifyRight = 0x8000;

// The typewriter state of one text sprite. U+FEF0..U+FEF7 set the delay per
// character to 0..7 ticks, U+FEF8..U+FEFF pause 0, 8 … 56 ticks.
struct PrintingText {
  std::u16string text;
  uint16_t position = 0;
  uint16_t lineEnd = 0;
  uint16_t justification = 0;
  uint8_t line = 255;  // the block's line that lineEnd belongs to
  uint8_t wait = 0;
  uint8_t delay = 0;

  // One step on the sprite's block; true when nothing is left to print
  // step by step.
  bool update(GameText::TextSprite& block);
};

class Sprite;
using SpritePtr = std::shared_ptr<Sprite>;

// One HUD sprite. The head of a chain (a text and its shadow) owns its
// continuations through `next`; the chain operations apply to all of them.
class Sprite {
 public:
  std::shared_ptr<GameText::TextSprite> text;  // none for an image
  std::optional<SpriteDef> image;
  int16_t x = 0, y = 0;
  bool shown = true;
  uint8_t priority = 0;  // listed in min(priority, 6)
  uint8_t style = kStylePlain;
  uint32_t anchor = 0;
  float alpha = 1.0f;
  uint16_t scaleX = 256, scaleY = 256;  // 8.8, images only
  std::array<int16_t, 4> trims{};       // left, top, right, bottom
  SpritePtr next;
  std::unique_ptr<PrintingText> printing;

  // Continuation k goes to (x + k, y + k).
  void setPos(int x, int y);
  void show(bool on);
  // 4.12 scales.
  void setScale(int sx, int sy);
  void setImage(const SpriteDef* def);
  void setAnchor(uint32_t flags);
  // The image's last column and last row, 0 without an image.
  int width() const;
  int height() const;
};

// A text laid out as a sprite in list 0, or none when the fonts are not
// loaded or the text measures 0 high. type 1 centres the lines, type 2
// right-justifies them, other types keep the font manager's justification.
// A width above 1016 is laid out 1016 wide, still centred where meant.
SpritePtr AddText(const std::u16string& text, int font, int x, int y, int style, int width, int type,
                  uint16_t first = 0, uint16_t last = 0xFFFF);
// An image sprite at (0, 0) in list 0.
SpritePtr AddImage(const SpriteDef& def);
// Takes the sprite and its continuations out of the lists.
void RemoveSprite(const SpritePtr& sprite);
// Moves the chain to list min(priority, 6).
void SetPriority(const SpritePtr& sprite, int priority);
// The sprites of list min(priority, 6), in drawing order.
const std::vector<SpritePtr>& Sprites(int priority);

// Draws every list, 6 first; the GL state is the same afterwards.
void RenderSprites(int width, int height);
// One typewriter step of every shown printing sprite at the font scale.
void UpdatePrinting(float scale);
// Lays a printing text out whole at once.
void SkipPrinting(const SpritePtr& sprite, float scale);

// Maps a window pixel into HUD space (the centred design frame).
void ScreenToHud(int x, int y, int width, int height, int* out);

// Registers the always-loaded sheet: its sprite rectangles are in units of
// two texels of the picture.
void SetAlwaysLoaded(const SpriteSet* sprites, uint32_t texture, int atlasWidth, int atlasHeight);
// The index-th sprite of the registered sheet, or null.
const SpriteDef* AlwaysLoaded(int index);

// A queued text's ticksLeft once it has expired.
inline constexpr uint32_t kExpired = 1;

// One queued text of a box.
struct HudString {
  HudString(std::u16string text, int font, uint32_t ticks, int horizontal, int vertical, int flag, int wrapWidth);

  // Lays the text out with the justification at font scale 1.5, anchored to
  // the centred frame.
  SpritePtr print(int width, int justification) const;

  std::u16string text;
  int font = 2;
  uint32_t ticksLeft = 0;  // 1: expired
  uint32_t ticks = 0;
  int32_t horizontal = 0;  // 0 none, 1 left, 2 right, 3 centre
  int32_t vertical = 0;    // 0 stacked, 1 top line, 2 bottom, 3 centre, 4 bottom band
  int32_t textHeight = 0;  // at font scale 1.5 in the wrap width; 0 without fonts
  bool keep = false;
  int32_t icon = 78;
  std::function<void()> done;
};

// The base of every box, with its defaults.
class Element {
 public:
  virtual ~Element() = default;
  virtual void initializeForFirstUse() {}
  virtual int leftRightAlignBorder() const { return 8; }
  virtual bool areTouchesToBeHeeded() const { return false; }
  virtual void heedTouchEvent() {}
};

// A box that shows one text at a time from its queue. States: 0 closed,
// 1 opening, 2 shrinking or closing, 3 fading on, 4 showing, 5 fading off
// before the next text, 6 fading off before a collapse, 7 collapsing.
class TextWithBox : public Element {
 public:
  TextWithBox(int wrapWidth, int boxWidth) : wrapWidth(wrapWidth), boxWidth(boxWidth) {}
  TextWithBox(const TextWithBox&) = delete;
  TextWithBox& operator=(const TextWithBox&) = delete;

  // Queues at the end; urgent queues in front and expires the current text.
  HudString* add(std::unique_ptr<HudString> text, bool urgent);
  // Drops the queued texts not marked keep (a kept one loses its mark) and
  // expires the current text unless it is kept.
  HudString* clearQueue();
  HudString* findInQueue(const std::u16string& text);
  void commitToNextText();
  void printCurrent(int hmode);

  virtual void updateDimensions(int& width, int& height, int hmode, bool frozen);
  virtual void reposition(int x, int y, int w, int h);
  virtual void beginCollapse();
  virtual bool hasCollapsed() const;
  virtual void endCollapse();
  virtual int horizontalAlignment() const { return hAlign; }
  virtual int verticalAlignment() const { return vAlign; }
  virtual int xCoordWhenNotAligned() const { return xNotAligned; }

  virtual int computeBoxHeight(const HudString& text) const = 0;
  virtual void beginBoxFadeOn(HudString& text) = 0;
  virtual bool boxFadeOn() = 0;
  virtual void endBoxFadeOn() = 0;
  virtual void beginBoxFadeOff() = 0;
  virtual bool boxFadeOff() = 0;
  virtual void endBoxFadeOff() = 0;
  virtual void repositionBox(HudString& text, int x, int y, int w, int h) = 0;
  virtual int printJustification(int hmode, const HudString& text) const = 0;

  SpritePtr textSprite;
  std::unique_ptr<HudString> current;
  std::deque<std::unique_ptr<HudString>> queue;
  int32_t wrapWidth;
  bool held = false;
  int32_t state = 0;
  int32_t xNotAligned = 213;
  int32_t boxWidth;
  float height = 0.0f;
  float targetHeight = 0.0f;
  float step = 5.0f;
  int32_t hAlign = 0, vAlign = 0;
  bool collapseRequested = false;

 protected:
  void showText(bool on);
  void releaseText();

 private:
  // The current text, else the first queued one; an expired current text
  // is deleted first.
  HudString* nextText();
  // The next text when it can go into the box as it stands; otherwise the
  // box collapses (on a request) or closes, and there is none.
  HudString* nextOrLeave();
  void open(HudString& next);
  void grow(int hmode);
  void shrink(int hmode);
  void close();
  void show(int hmode, bool frozen);
  void present(int hmode);
};

// The objective line: no frame, its fades done at once.
class ObjectiveText : public TextWithBox {
 public:
  ObjectiveText() : TextWithBox(599, 811) {}

  int leftRightAlignBorder() const override { return 11; }
  int computeBoxHeight(const HudString& text) const override { return text.textHeight + 6; }
  void beginBoxFadeOn(HudString&) override { showText(true); }
  bool boxFadeOn() override { return true; }
  void endBoxFadeOn() override {}
  void beginBoxFadeOff() override { showText(false); }
  bool boxFadeOff() override { return true; }
  void endBoxFadeOff() override {}
  void repositionBox(HudString& text, int x, int y, int w, int h) override;
  int printJustification(int hmode, const HudString& text) const override;
};

// The help box: a frame of sheet sprites with an icon, opened and closed by
// scaling it, and dismissed by a click.
class HelpText : public TextWithBox {
 public:
  static constexpr int kMaxMiddle = 15;
  static constexpr int kTopSprite = 39, kMiddleSprite = 38, kBottomSprite = 37, kIconSprite = 78;
  static constexpr int kOpenSample = 486;

  HelpText() : TextWithBox(539, 599) {}

  void initializeForFirstUse() override;
  void updateDimensions(int& width, int& height, int hmode, bool frozen) override;
  bool areTouchesToBeHeeded() const override { return state == 4; }
  void heedTouchEvent() override;
  int computeBoxHeight(const HudString& text) const override;
  void beginBoxFadeOn(HudString& text) override;
  bool boxFadeOn() override;
  void endBoxFadeOn() override { showText(true); }
  void beginBoxFadeOff() override { showText(false); }
  bool boxFadeOff() override;
  void endBoxFadeOff() override { showBoxSprites(false); }
  void repositionBox(HudString& text, int x, int y, int w, int h) override;
  int printJustification(int, const HudString&) const override { return kJustifyCentre; }

  static int middleSections(const HudString& text);
  void showBoxSprites(bool on);

  std::function<void(int sample, int volume)> sound;
  SpritePtr top, bottom, icon;
  std::array<SpritePtr, kMaxMiddle> middle;
  int32_t middleInUse = 0;
  float fadeScale = 0.05f;
  bool clicked = false;
};

// Places the boxes (objective, then help) every tick and hands clicks to
// the box under them.
class Layout {
 public:
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };

  Layout(TextWithBox& objective, TextWithBox& help) : boxes{&objective, &help} {}

  // Asks for other modes; they come into force once the boxes have
  // collapsed. Returns the previous switch state.
  int switchGlobalAlignment(int hmode, int vmode);
  // One pass; click is a HUD point or null.
  void updateAndLayout(bool frozen, const int* click);

  std::array<TextWithBox*, 2> boxes;
  std::array<Rect, 2> rects{};
  int switchState = 0;  // 0 idle, 1 collapse requested, 2 waiting for the collapse
  int hmode = 0, vmode = 0;
  int requestedH = 0, requestedV = 0;
  int topLine = 40;
  bool firstUse = true;

 private:
  void stepSwitch();
  int boxX(const TextWithBox& box, int width, int x) const;
};

// One big centred script text (mission passed or failed, busted or
// wasted), owned by its queue.
struct ScriptText {
  std::u16string text;
  int16_t x = 0, y = 0;  // top left of the block
  uint16_t ticksLeft = 0;
  uint16_t ticks = 0;  // 0: never expires
  int16_t width = 0;   // before measuring: the wrap width to measure in
  int16_t height = 0;
  int32_t font = 0;
  bool centred = false;
  SpritePtr sprite;  // none while not printed

  // Copies the values and measures the text at the font scale in force;
  // returns the height (0 for an empty text or without fonts).
  int init(const std::u16string& text, int x, int y, int ticks, int font, bool flag, bool centred);
  // Lays the text out unless it is empty or already printed.
  void print();
  void setPosition(int x, int y);
  // Takes the sprite chain out of the lists and lets it go.
  void remove();
};

// Only the first text of a queue is on screen; the others wait for the
// ones ahead of them to expire, counting down all the while.
class ScriptTextQueue {
 public:
  ScriptTextQueue() = default;
  ScriptTextQueue(const ScriptTextQueue&) = delete;
  ScriptTextQueue& operator=(const ScriptTextQueue&) = delete;
  ~ScriptTextQueue() { clear(); }

  // Urgent goes in front of (and takes the screen from) the first text.
  void add(std::unique_ptr<ScriptText> text, bool urgent);
  // Once a tick; frozen counts nothing down.
  void update(bool frozen);
  void clear();
  ScriptText* first() { return texts.empty() ? nullptr : texts.front().get(); }
  size_t count() const { return texts.size(); }

  std::deque<std::unique_ptr<ScriptText>> texts;

 private:
  void printFirst();
};

// The game's story texts: the objective and help boxes and their layout,
// and the two queues of big script texts.
class Hud {
 public:
  Hud() : layout(objective, help) {}
  Hud(const Hud&) = delete;
  Hud& operator=(const Hud&) = delete;

  // flag has no effect.
  void displayObjective(const std::u16string& text, uint32_t ticks, bool clear, bool cutsceneLayout, bool flag);
  // A text already queued only gets the new duration and callback.
  void displayHelp(const std::u16string& text, uint32_t ticks, bool urgent, bool clear, std::function<void()> done);
  void clearHelp();
  void deleteCurrentHelp();
  HudString* currentHelp();
  void resetCurrentHelpTimer();
  // Centred on the screen, or above the centre line while a win/lose text
  // shows below it.
  void displayBustedWasted(const std::u16string& text, int font, uint32_t ticks, bool urgent, bool clearObjectives);
  // Centred lines starting on the centre line, moving a busted/wasted text
  // above it.
  void displayWinLose(const std::u16string& text, int font, uint32_t ticks, bool urgent, bool clearObjectives);

  ObjectiveText objective;
  HelpText help;
  Layout layout;
  ScriptTextQueue winLose;
  ScriptTextQueue bustedWasted;

 private:
  void displayScript(const std::u16string& text, int font, uint32_t ticks, bool urgent, bool clearObjectives,
                     bool winLoseText);
};

}  // namespace HudText
