// Cost of the event machinery on the frame's hot path: a post reaching 1, 10 and 100 listeners,
// and a coroutine switch (the frame loop's yield to a ready coroutine and back).
#include "zyapp.h"
#include "zycoros.h"
#include "zyerror.h"
#include "zyeventcoro.h"
#include "zyevents.h"
#include "zysdutil.h"

#include <boost/fiber/operations.hpp>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
void pumpPost(benchmark::State& state)
{
    ZyError::resetConfiguration();
    ZyError::setDefaultLevel(ZyError::LEVEL_WARN);
    ZyEventStream pump("bench");
    std::vector<ZyTempBoundListener> listeners;
    long long calls = 0;
    for (int i = 0; i < state.range(0); ++i)
        listeners.emplace_back(pump.listen("listener" + std::to_string(i), [&calls](const ZySD&) {
            ++calls;
            return false;
        }));
    const ZySD event = zysd::map("op", "tick", "value", 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(pump.post(event));
    state.counters["listener calls/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
}
BENCHMARK(pumpPost)->Arg(1)->Arg(10)->Arg(100);

/// One iteration: the main coroutine yields, the other coroutine runs and yields back; two
/// switches.
void coroutineSwitch(benchmark::State& state)
{
    ZyError::resetConfiguration();
    ZyError::setDefaultLevel(ZyError::LEVEL_WARN);
    ZyApp::setStatus(ZyApp::APP_RUNNING);
    bool stop = false;
    ZyCoros::instance().launch("partner", [&stop] {
        while (!stop)
            boost::this_fiber::yield();
    });
    for (auto _ : state)
        boost::this_fiber::yield();
    stop = true;
    boost::this_fiber::yield();
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(coroutineSwitch);

/// The frame loop's own call: the stop check and status text around the yield.
void coroSuspend(benchmark::State& state)
{
    ZyError::resetConfiguration();
    ZyError::setDefaultLevel(ZyError::LEVEL_WARN);
    ZyApp::setStatus(ZyApp::APP_RUNNING);
    bool stop = false;
    ZyCoros::instance().launch("partner", [&stop] {
        while (!stop)
            zycoro::suspend();
    });
    for (auto _ : state)
        zycoro::suspend();
    stop = true;
    zycoro::suspend();
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(coroSuspend);
} // namespace
