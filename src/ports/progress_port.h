#pragma once

namespace qinghe {

// A progress bar (进度条1 of the shop list, 进度条2 of the analysis list).
// Thread safety and the stop rule are those of ShopListPort.
class ProgressPort {
 public:
  virtual ~ProgressPort() = default;

  // Sets the maximum (the minimum is 0). A position is clamped to 0..maximum.
  virtual void SetMaximum(int maximum) = 0;
  virtual void SetPosition(int position) = 0;
  // Moves the bar to its maximum.
  virtual void SetPositionToMaximum() = 0;
};

}  // namespace qinghe
