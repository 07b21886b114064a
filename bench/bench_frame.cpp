// Frame time of the helix against a floor measured in the same run: filling
// the back buffer black and copying it once, the least any frame must do.
// Prints "ratio defaults: X" and "ratio heaviest: Y" last, each the median
// frame time over the median floor time.
#include "helix/framerenderer.h"
#include "settings/storedsettings.h"
#include "helix/helixmodel.h"
#include "platform/surface.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr std::int16_t CenterX = 160;

// The window's copy of a finished frame.
void present(const Surface &buffer, QImage &window)
{
    std::memcpy(window.bits(), buffer.image().constBits(), std::size_t(buffer.image().sizeInBytes()));
    benchmark::DoNotOptimize(window.constBits());
}

void setUp(HelixModel &model, const HelixOptions &options)
{
    model.storeFields(options);
    model.allocateLines();
    model.SetColors(HelixModel::True);
    model.updateTiltFactor();
}

void BM_Floor(benchmark::State &state)
{
    Surface buffer;
    buffer.create(FrameRenderer::DesignClientWidth, FrameRenderer::DesignClientHeight);
    QImage window(buffer.width(), buffer.height(), QImage::Format_RGB32);
    for (auto _ : state) {
        buffer.fillBlack(0, 0, buffer.width(), buffer.height());
        present(buffer, window);
    }
}

void renderLoop(benchmark::State &state, const HelixOptions &options)
{
    HelixModel model;
    setUp(model, options);
    Surface buffer;
    buffer.create(FrameRenderer::DesignClientWidth, FrameRenderer::DesignClientHeight);
    QImage window(buffer.width(), buffer.height(), QImage::Format_RGB32);
    for (auto _ : state) {
        FrameRenderer::renderFrame(model, buffer, CenterX);
        present(buffer, window);
    }
}

void BM_FrameDefaults(benchmark::State &state)
{
    renderLoop(state, StoredSettings::defaultOptions());
}

// The most the dialog can ask for with every rung inside the buffer.
void BM_FrameHeaviest(benchmark::State &state)
{
    HelixOptions options = StoredSettings::defaultOptions();
    options.NumberOfLines = 300;
    options.Atom = 10;
    options.DNAWidth = 150;
    options.LineSpace = 1;
    options.Tilt = 0;
    renderLoop(state, options);
}

BENCHMARK(BM_Floor);
BENCHMARK(BM_FrameDefaults);
BENCHMARK(BM_FrameHeaviest);

// Keeps the median of each benchmark's repetitions.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char **argv)
{
    // Medians of several repetitions, unless told otherwise.
    std::vector<char *> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=15";
    bool hasRepetitions = false;
    for (int i = 1; i < argc; ++i)
        hasRepetitions |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!hasRepetitions)
        args.push_back(repetitions.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double floor = reporter.medians["BM_Floor"];
    if (floor <= 0)
        return 1;
    std::printf("ratio defaults: %.2f\n", reporter.medians["BM_FrameDefaults"] / floor);
    std::printf("ratio heaviest: %.2f\n", reporter.medians["BM_FrameHeaviest"] / floor);
    return 0;
}
