// driving_props.bin: "ZOQDRIV3" (1458 bytes) or "ZOQDRIV2" (1134 bytes, the
// pursuit part left out). The fields in file order with plain types, so a
// test can set any one in or out of range; sample() fills them with values
// that drive sensibly and that the reader accepts.
#pragma once

#include <array>
#include <cstdint>

#include "testkit/bytes.h"

namespace testkit {

struct DrivingPropsData {
  int version = 3;  // the magic's digit: 2 or 3
  std::array<int8_t, 103 * 5 * 2> gears{};  // [model][gear]{acceleration, deceleration (negative)}
  std::array<uint16_t, 4> reverseTime{};
  std::array<uint16_t, 4> reverseSwitch{};
  std::array<int32_t, 20> reverseSteer{};  // 10 rows × {first, second}
  std::array<int32_t, 30> pursuitOffsets{};  // 15 × {x, y}
  std::array<uint32_t, 30> pursuitNext{};
  std::array<uint64_t, 8> pursuitRemap{};
  std::array<uint32_t, 5> speedValues{};

  // The gear entry of a model (gear 1..5).
  void setGear(int model, int gear, int8_t acceleration, int8_t deceleration);
  static DrivingPropsData sample();
};
Bytes driving_props_bin(const DrivingPropsData& data);

}  // namespace testkit
