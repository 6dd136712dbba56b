// The screen in graphics mode with a 640 x 480 16-colour picture in conventional memory laid
// out in the windowed canvas (a 536 x 448 view), for the benchmarks of the canvas and the tools.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "canvas/canvas.h"
#include "imagestore/image_store.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "shell/config_block.h"
#include "ui/interface_colours.h"
#include "ui/window.h"

namespace bench_fixture {

enum class Fill { kZero, kPattern };

struct ShownPicture {
  static constexpr uint16_t kWidth = 640, kHeight = 480, kPlanes = 4;

  // kPattern: no two neighbouring plane bytes alike.
  explicit ShownPicture(Fill fill = Fill::kPattern) {
    machine::PowerOn();
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    SetInterfaceColours(15, 0, 7, 12, 3);
    InitMainWindow();
    g_config.image_memory = 1;
    ChooseBackend(1, g_config.conventional_reserve_kb);
    picture = AllocatePicture(kWidth, kHeight, kWidth / 8, kPlanes * kWidth / 8, kPlanes, 0);
    if (!picture) return;
    std::vector<uint8_t> row(picture->stride);
    for (int y = 0; y < kHeight; ++y) {
      for (size_t i = 0; i < row.size(); ++i)
        row[i] = fill == Fill::kPattern ? static_cast<uint8_t>(i * 13 + y * 7) : 0;
      WriteRow(picture, row.data(), y);
    }
    if (SetUpCanvas(picture)) SetCanvasMode(kWindowedMode);
  }
  ~ShownPicture() {
    TearDownCanvas();
    picture = FreePicture(picture);
    closegraph();
    machine::PowerOff();
  }
  ShownPicture(const ShownPicture&) = delete;
  ShownPicture& operator=(const ShownPicture&) = delete;

  // False, with the benchmark skipped, when the picture could not be shown.
  bool Ready(benchmark::State& state) const {
    if (picture && g_canvas.picture == picture) return true;
    state.SkipWithError("no picture");
    return false;
  }

  ImageBuffer* picture = nullptr;
};

}  // namespace bench_fixture
