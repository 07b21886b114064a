// Frame time of the helix against a floor measured in the same run: filling
// a buffer of the back buffer's size and copying it once, the least that
// drawing and showing a whole new frame can cost. A frame is what the
// window does: render, and copy to the window the part that changed. Every iteration of a case times one floor and then one
// frame, each on its own with a steady clock, so both see the same load.
// Each case prints its ratio, the median frame time over the median floor
// time of all its samples; the last two lines are "ratio defaults: X" and
// "ratio heaviest: Y", the heaviest being the worst of its tilts.
#include "helix/framerenderer.h"
#include "helix/helixmodel.h"
#include "platform/display/surface.h"
#include "settings/storedsettings.h"

#include <QImage>
#include <QRect>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int16_t CenterX = 160;
constexpr int Width = FrameRenderer::DesignClientWidth;
constexpr int Height = FrameRenderer::DesignClientHeight;
constexpr std::size_t BufferBytes = std::size_t(Width) * Height * 4;
constexpr int HeaviestTilts[] = { 0, 15, 30, 45, 60, 75, 90 };
// Samples per repetition; the repetitions run in random order among the
// other cases'.
constexpr int Iterations = 150;

struct Samples
{
    std::vector<double> floor;
    std::vector<double> frame;
};

// Every case's samples over all its repetitions, by case name.
std::map<std::string, Samples> &samples()
{
    static std::map<std::string, Samples> all;
    return all;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The floor: a vectorised fill of a whole buffer and one copy of it, in
// buffers of their own so that the frame's stay as the frame left them.
class Floor
{
public:
    Floor()
        : m_buffer(BufferBytes / 4), m_window(BufferBytes / 4)
    {
    }

    void run()
    {
        std::memset(m_buffer.data(), 0, BufferBytes);
        std::memcpy(m_window.data(), m_buffer.data(), BufferBytes);
        benchmark::DoNotOptimize(m_window.data());
        benchmark::ClobberMemory();
    }

private:
    std::vector<std::uint32_t> m_buffer;
    std::vector<std::uint32_t> m_window;
};

// One frame as the window shows it: render, then copy what changed (the
// rectangle renderFrame returns) to the window, as the window's paint does.
class Frame
{
public:
    explicit Frame(const HelixOptions &options)
        : m_window(BufferBytes / 4)
    {
        m_model.storeFields(options);
        m_model.allocateLines();
        m_model.SetColors(HelixModel::True);
        m_model.updateTiltFactor();
        m_buffer.create(Width, Height);
    }

    void run()
    {
        const QRect changed = FrameRenderer::renderFrame(m_model, m_buffer, CenterX);
        const QImage &image = m_buffer.image();
        const std::size_t rowBytes = std::size_t(changed.width()) * 4;
        for (int y = changed.top(); y <= changed.bottom(); ++y) {
            const std::uint32_t *from = reinterpret_cast<const std::uint32_t *>(image.constScanLine(y)) + changed.left();
            std::memcpy(m_window.data() + std::size_t(y) * Width + std::size_t(changed.left()), from, rowBytes);
        }
        m_changedPixels += std::uint64_t(changed.width()) * std::uint64_t(changed.height());
        ++m_frames;
        benchmark::DoNotOptimize(m_window.data());
        benchmark::ClobberMemory();
    }

    // The share of the buffer a frame copies, on average.
    double changedShare() const
    {
        return m_frames ? double(m_changedPixels) / double(m_frames) / (double(Width) * Height) : 0;
    }

private:
    HelixModel m_model;
    Surface m_buffer;
    std::vector<std::uint32_t> m_window;
    std::uint64_t m_changedPixels = 0;
    std::uint64_t m_frames = 0;
};

void runCase(benchmark::State &state, const std::string &name, const HelixOptions &options)
{
    Floor floor;
    Frame frame(options);
    Samples &kept = samples()[name];
    std::vector<double> floorTimes;
    std::vector<double> frameTimes;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        floor.run();
        const Clock::time_point t1 = Clock::now();
        frame.run();
        const Clock::time_point t2 = Clock::now();
        floorTimes.push_back(seconds(t0, t1));
        frameTimes.push_back(seconds(t1, t2));
        state.SetIterationTime(seconds(t1, t2));
    }
    state.counters["floor_us"] = median(floorTimes) * 1e6;
    state.counters["frame_us"] = median(frameTimes) * 1e6;
    state.counters["ratio"] = median(frameTimes) / median(floorTimes);
    state.counters["copied_share"] = frame.changedShare();
    kept.floor.insert(kept.floor.end(), floorTimes.begin(), floorTimes.end());
    kept.frame.insert(kept.frame.end(), frameTimes.begin(), frameTimes.end());
}

// The most the dialog can ask for with every rung inside the buffer.
HelixOptions heaviest(int tilt)
{
    HelixOptions options = StoredSettings::defaultOptions();
    options.NumberOfLines = 300;
    options.Atom = 10;
    options.DNAWidth = 150;
    options.LineSpace = 1;
    options.Tilt = tilt;
    return options;
}

// An atom far wider than the buffer, as a stored value can ask for.
HelixOptions hugeAtom()
{
    HelixOptions options = StoredSettings::defaultOptions();
    options.Atom = 32767;
    return options;
}

std::string heaviestName(int tilt)
{
    return "heaviest/tilt:" + std::to_string(tilt);
}

void registerCase(const std::string &name, const HelixOptions &options)
{
    benchmark::RegisterBenchmark(name.c_str(), [name, options](benchmark::State &state) {
        runCase(state, name, options);
    })
            ->Iterations(Iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
}

bool hasFlag(int argc, char **argv, const char *flag)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
            return true;
    }
    return false;
}

double ratio(const std::string &name)
{
    const Samples &s = samples()[name];
    const double floor = median(s.floor);
    return floor > 0 ? median(s.frame) / floor : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Several repetitions in random order, unless told otherwise.
    std::vector<char *> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=15";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    if (!hasFlag(argc, argv, "--benchmark_repetitions"))
        args.push_back(repetitions.data());
    if (!hasFlag(argc, argv, "--benchmark_enable_random_interleaving"))
        args.push_back(interleaving.data());
    if (!hasFlag(argc, argv, "--benchmark_report_aggregates_only"))
        args.push_back(aggregates.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    registerCase("defaults", StoredSettings::defaultOptions());
    for (int tilt : HeaviestTilts)
        registerCase(heaviestName(tilt), heaviest(tilt));
    registerCase("huge atom", hugeAtom());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (samples().count("huge atom"))
        std::printf("ratio huge atom: %.2f\n", ratio("huge atom"));
    double worst = 0;
    int worstTilt = -1;
    for (int tilt : HeaviestTilts) {
        if (!samples().count(heaviestName(tilt)))
            continue;
        const double r = ratio(heaviestName(tilt));
        std::printf("ratio heaviest tilt %d: %.2f\n", tilt, r);
        if (r > worst) {
            worst = r;
            worstTilt = tilt;
        }
    }
    if (worstTilt >= 0)
        std::printf("worst heaviest tilt: %d\n", worstTilt);
    std::printf("ratio defaults: %.2f\n", samples().count("defaults") ? ratio("defaults") : 0.0);
    std::printf("ratio heaviest: %.2f\n", worst);
    return 0;
}
