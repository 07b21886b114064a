// Time to read and to save the settings store, small and near the largest
// the program reads (60 KiB of its 64): a save rewrites only the lines it
// changes, so a large store of other keys should cost little more than
// reading it once. Runs in a temporary folder of its own.
#include "settings/settingkeys.h"
#include "settings/settingsstore.h"
#include "settings/storedsettings.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QTemporaryDir &storeFolder()
{
    static QTemporaryDir folder;
    return folder;
}

QString storeFile()
{
    return storeFolder().filePath(QStringLiteral("RUD.conf"));
}

// A store of the given size: one section of keys the program doesn't know,
// then its own placement.
void putStore(qsizetype bytes)
{
    QByteArray data = "[Extra]\n";
    data.reserve(bytes + 1024);
    for (qint64 i = 0; data.size() < bytes; ++i)
        data += "key" + QByteArray::number(i) + "=some stored text of a key the program does not know, "
                + QByteArray::number(i * 7919) + '\n';
    data += "\n[Position]\nX=1\n";
    QFile file(storeFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        std::abort();
}

StoredSettings::Texts placement(int x)
{
    StoredPlacement p;
    p.X = float(x);
    p.Y = 2790;
    p.Width = 4890;
    p.Height = 6555;
    return StoredSettings::placementTexts(p);
}

void lookup(benchmark::State &state)
{
    putStore(state.range(0));
    for (auto _ : state) {
        const SettingLookup found = SettingsStore::lookup();
        benchmark::DoNotOptimize(found(SettingKeys::key(SettingKeys::X)));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A save as at unload, its texts differing each time so the file is written.
void save(benchmark::State &state)
{
    putStore(state.range(0));
    int x = 0;
    for (auto _ : state) {
        if (SettingsStore::write(placement(++x)))
            state.SkipWithError("the save failed");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(lookup)->Arg(1 << 10)->Arg(60 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(save)->Arg(1 << 10)->Arg(60 << 10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!storeFolder().isValid())
        return EXIT_FAILURE;
    // The store goes here, never into the user's configuration folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(storeFolder().path()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
