// Cost of log statements on the hot path: a disabled statement must be a cached-flag check.
#include "zyerror.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
void disabledStatement(benchmark::State& state)
{
    ZyError::resetConfiguration();
    ZyError::setDefaultLevel(ZyError::LEVEL_INFO);
    std::string expensive(64, 'x');
    for (auto _ : state)
    {
        ZY_DEBUGS("Bench") << "never evaluated " << expensive << ZY_ENDL;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(disabledStatement);

void disabledVariableLevelStatement(benchmark::State& state)
{
    ZyError::resetConfiguration();
    ZyError::setDefaultLevel(ZyError::LEVEL_WARN);
    int level = ZyError::LEVEL_INFO;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(level);
        ZY_VLOGS(level, "Bench") << "never evaluated" << ZY_ENDL;
    }
}
BENCHMARK(disabledVariableLevelStatement);

// An enabled statement with no recorder: the message is composed and offered to nobody.
void enabledStatementNoRecorder(benchmark::State& state)
{
    ZyError::resetConfiguration();
    for (auto _ : state)
    {
        ZY_INFOS("Bench") << "composed " << 42 << ZY_ENDL;
    }
}
BENCHMARK(enabledStatementNoRecorder);
} // namespace
