#include "frontend/text_room.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace zelkora {

namespace {

// Two controls share a row when the middle of one lies within the height of the other: a label
// grown taller in a large font reaches into the next row without belonging to it.
bool SameRow(const TRect& a, const TRect& b) {
  auto within = [](int y, const TRect& r) { return y >= r.top && y < r.bottom(); };
  auto middle = [](const TRect& r) { return r.top + (r.height - 1) / 2; };
  return within(middle(a), b) || within(middle(b), a);
}

// Extra room bought so far: every stored left at or after a step's start moves by its amount.
class TShift {
 public:
  int At(int stored_left) const {
    int shift = 0;
    for (const auto& [start, amount] : steps_)
      if (stored_left >= start) shift += amount;
    return shift;
  }
  void Add(int start, int amount) { steps_.emplace_back(start, amount); }

 private:
  std::vector<std::pair<int, int>> steps_;
};

}  // namespace

std::vector<int> LeftsWithRoomForText(const std::vector<TPlacedControl>& controls, int gap) {
  // Each text with the nearest control to its right in its row.
  struct Neighbours {
    std::size_t text;
    std::size_t right;
  };
  std::vector<Neighbours> pairs;
  for (std::size_t t = 0; t < controls.size(); ++t) {
    if (!controls[t].holds_text) continue;
    const TRect& text = controls[t].rect;
    std::size_t nearest = controls.size();
    for (std::size_t r = 0; r < controls.size(); ++r) {
      const TRect& other = controls[r].rect;
      if (r == t || other.left <= text.left || !SameRow(text, other)) continue;
      if (nearest == controls.size() || other.left < controls[nearest].rect.left) nearest = r;
    }
    if (nearest != controls.size()) pairs.push_back({t, nearest});
  }
  // From left to right: room made for one pair moves only what lies at or after its right
  // control, so the pairs already settled further left keep theirs.
  std::sort(pairs.begin(), pairs.end(), [&](const Neighbours& a, const Neighbours& b) {
    return controls[a.right].rect.left < controls[b.right].rect.left;
  });
  TShift shift;
  for (const Neighbours& p : pairs) {
    const TRect& text = controls[p.text].rect;
    const int right_stored = controls[p.right].rect.left;
    const int needed = text.left + shift.At(text.left) + text.width + gap;
    const int missing = needed - (right_stored + shift.At(right_stored));
    if (missing > 0) shift.Add(right_stored, missing);
  }
  std::vector<int> lefts;
  lefts.reserve(controls.size());
  for (const TPlacedControl& c : controls)
    lefts.push_back(c.rect.left + shift.At(c.rect.left));
  return lefts;
}

}  // namespace zelkora
