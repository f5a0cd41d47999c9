// Where a window opens: wholly on its screen's available area, at its stored place when it fits
// there.

#include <gtest/gtest.h>

#include "frontend/screen_fit.h"

namespace zelkora {
namespace {

// The rectangles are x, y, width and height: a frame at 676, 290 of 604 by 430 ends exactly at
// 1280, 720 and still counts as fitting.
struct FitRow {
  const char* name;
  TRect wanted;
  TRect available;
  TRect placed;
};

TEST(ScreenFit, KeepsAFrameThatFitsAndMovesOneThatDoesNotJustEnough) {
  constexpr int w = 604;
  constexpr int h = 430;
  // A frame moves by its overhang alone: 593 + 604 = 1197 passes 1024, so x becomes 1024 - 604 =
  // 420. On the screen from -1280 to 0 the same rule gives -604. Width and height are cut
  // separately, and an empty area leaves the frame as wanted.
  const FitRow rows[] = {
      {"fits: stays", {593, 200, w, h}, {0, 0, 1280, 720}, {593, 200, w, h}},
      {"fits exactly at the corner", {676, 290, w, h}, {0, 0, 1280, 720}, {676, 290, w, h}},
      {"narrow screen: moved left", {593, 200, w, h}, {0, 0, 1024, 768}, {420, 200, w, h}},
      {"low screen: moved up", {593, 200, w, h}, {0, 0, 1280, 600}, {593, 170, w, h}},
      {"both", {593, 200, w, h}, {0, 0, 800, 600}, {196, 170, w, h}},
      {"a panel above the work area", {593, 10, w, h}, {0, 32, 1280, 688}, {593, 32, w, h}},
      {"a panel left of the work area", {20, 200, w, h}, {64, 0, 1216, 720}, {64, 200, w, h}},
      {"the screen left of the primary one",
       {593, 200, w, h},
       {-1280, 0, 1280, 1024},
       {-604, 200, w, h}},
      {"larger than the area: cut to it", {593, 200, w, h}, {0, 0, 500, 300}, {0, 0, 500, 300}},
      {"wider than the area only", {593, 200, w, h}, {0, 0, 500, 900}, {0, 200, 500, 430}},
      {"nothing known of the screen", {593, 200, w, h}, {}, {593, 200, w, h}},
  };
  for (const FitRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FitOnScreen(row.wanted, row.available), row.placed);
  }
}

}  // namespace
}  // namespace zelkora
