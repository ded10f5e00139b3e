// Icons decoded once: Screen_GetImage0 over 1,000 distinct PNG icons of about
// 4 KB each, all in its cache, against QPixmap::loadFromData decoding each
// one on every use. Offscreen platform; the time of an iteration covers one
// use of every icon.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <random>
#include <vector>

#include "render/screen.h"

namespace {

constexpr int kIcons = 1000;

// The vector is a function-local static, so it is built once on the first call and both benchmarks
// use the same 1,000 PNG byte arrays. The fixed seed makes every run produce the same bytes.
std::vector<QByteArray>& Icons() {
  static std::vector<QByteArray> icons = [] {
    std::vector<QByteArray> made;
    std::mt19937 random(11);
    for (int i = 0; i < kIcons; ++i) {
      QImage image(36, 37, QImage::Format_RGB32);
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFFu));
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
      made.push_back(png);
    }
    return made;
  }();
  return icons;
}

void BM_GetImage0Cached(benchmark::State& state) {
  const std::vector<QByteArray>& icons = Icons();
  // This untimed warm-up puts every icon through Screen_GetImage0 once, so the timed loop below
  // sees only cache hits.
  for (const QByteArray& icon : icons) Screen_GetImage0(icon, 16, 16);
  for (auto _ : state)
    for (const QByteArray& icon : icons) benchmark::DoNotOptimize(Screen_GetImage0(icon, 16, 16).cacheKey());
  // The first icon's length stands for all of them; they share size and pixel format.
  state.counters["bytes/icon"] = double(icons[0].size());
  state.SetItemsProcessed(state.iterations() * kIcons);
}
BENCHMARK(BM_GetImage0Cached)->Unit(benchmark::kMicrosecond);

void BM_LoadFromDataEveryTime(benchmark::State& state) {
  const std::vector<QByteArray>& icons = Icons();
  for (auto _ : state)
    for (const QByteArray& icon : icons) {
      QPixmap pixmap;
      // A new QPixmap on every use, so each iteration decodes all 1,000 PNGs again.
      pixmap.loadFromData(icon);
      benchmark::DoNotOptimize(pixmap.cacheKey());
    }
  state.SetItemsProcessed(state.iterations() * kIcons);
}
BENCHMARK(BM_LoadFromDataEveryTime)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // This must run before QApplication is constructed, since the platform is chosen there. The
  // third argument 1 overwrites any value already in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
