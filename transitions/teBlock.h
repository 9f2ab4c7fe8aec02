// Blocks transition: the picture is cut into a grid of cells (plain or jigsaw pieces) and the
// target appears cell by cell: in random order, line by line, in a snake or in a spiral.
#pragma once

#include <cstdint>
#include <vector>

#include "transitions/teMasked.h"

namespace lumetra {

class TBlockTransition : public TMaskedTransition {
  TE_TRANSITION_CLASS(TBlockTransition)
  TBlockTransition();
  TE_PARAMETER_TABLE

  std::string GetDisplayName() const override { return "Blocks"; }
  std::string GetEditorClassName() const override { return "TBlockTransitionEditor"; }
  std::uint16_t GetReversedSubStyle(std::uint16_t Style, std::uint16_t SubStyle) const override;
  std::uint16_t GetSubStyleCount(std::uint16_t Style) const override;
  bool UsesSmoothing(TTETransitionDevice&) const override { return false; }
  std::uint16_t GetCapabilities(TTETransitionDevice* Device) const override;
  void Initialize(TTETransitionData& Data, int& Frames) override;
  void ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int Step, int PrevFrame) override;
  int CountFrames(TTETransitionData& Data) override;
  void PaintMask(TTEMask& Mask, int CurrentFrame, int Step, int PrevFrame, TTETransitionData& Data, bool Draw,
                 bool RecordRects) override;
  bool PublishesStyle() const override { return true; }
  bool PublishesSubStyle() const override { return true; }

  // A grid is given by cell size or by cell count in each direction, the other being 0.
  int BlockWidth() const { return blockWidth_; }
  int BlockHeight() const { return blockHeight_; }
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  // A changed value is stored (values <= 0 become 1) and the other setting of its direction becomes 0.
  void SetBlockWidth(int Value);
  void SetBlockHeight(int Value);
  void SetCols(int Value);
  void SetRows(int Value);
  bool Dual{};
  bool Puzzle{};

  // Columns (Rows) of the grid for a run Width (Height) pixels wide (high): at least 1, at most the size.
  static int GridCount(int Count, int CellSize, int Size, bool Puzzle);
  // The cell (row, column; 1-based) of order number n (1..N) for a style on a C x R grid with the
  // given order list (styles 1 and 4); n is first mapped for Dual.
  struct TCell {
    int Row, Col;
    friend bool operator==(const TCell&, const TCell&) = default;
  };
  static TCell CellOf(std::uint16_t Style, std::uint16_t SubStyle, bool Dual, int C, int R,
                      const std::vector<std::uint32_t>& Order, int n);
  // The spiral orders of style 4: clockwise from the top-left cell, or counter-clockwise from the
  // top-right one, inward; entries are row << 16 | column.
  static std::vector<std::uint32_t> SpiralOrder(int C, int R, bool Clockwise);

 private:
  // Settings (defaults and ranges: ParameterTable).
  int blockWidth_{}, blockHeight_{}, cols_{}, rows_{};
};

}  // namespace lumetra
