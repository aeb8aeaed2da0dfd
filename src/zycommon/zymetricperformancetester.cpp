// Metric performance testers: their registry, records, and the comparison of two metric logs.
#include "zymetricperformancetester.h"

#include "zyerror.h"
#include "zyfasttimer.h"
#include "zyformat.h"
#include "zysdserialize.h"

#include <cmath>
#include <fstream>
#include <istream>
#include <mutex>
#include <ostream>

namespace
{
// Testers may register from any thread (the image compression tester registers wherever the first
// image is made), so every use of the registry takes this lock.
std::mutex& registryMutex()
{
    static std::mutex sMutex;
    return sMutex;
}
} // namespace

ZyMetricPerformanceTesterBasic::name_tester_map_t& ZyMetricPerformanceTesterBasic::testerMap()
{
    static name_tester_map_t sTesterMap;
    return sTesterMap;
}

ZyMetricPerformanceTesterBasic::ZyMetricPerformanceTesterBasic(const std::string& name) : mName(name)
{
    if (mName.empty())
    {
        ZY_ERRS() << "ZyMetricPerformanceTesterBasic construction invalid : Empty name passed to constructor"
                  << ZY_ENDL;
    }
    mValidInstance = addTester(this);
}

ZyMetricPerformanceTesterBasic::~ZyMetricPerformanceTesterBasic() = default;

bool ZyMetricPerformanceTesterBasic::addTester(ZyMetricPerformanceTesterBasic* tester)
{
    ZY_ASSERT(tester != NULL);
    const std::string& name = tester->getTesterName();
    bool added = false;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        added = testerMap().emplace(name, tester).second;
    }
    if (!added)
    {
        ZY_ERRS() << "Tester name is already used by some other tester : " << name << ZY_ENDL;
    }
    return added;
}

ZyMetricPerformanceTesterBasic* ZyMetricPerformanceTesterBasic::getTester(const std::string& name)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto found = testerMap().find(name);
    return found == testerMap().end() ? nullptr : found->second;
}

bool ZyMetricPerformanceTesterBasic::isMetricLogRequested(const std::string& name)
{
    return ZyTrace::BlockTimer::sMetricLog
        && (ZyTrace::BlockTimer::sLogName == name || ZyTrace::BlockTimer::sLogName == "metric");
}

void ZyMetricPerformanceTesterBasic::cleanupClass()
{
    // Deleting a tester may write one last record; it runs outside the lock.
    name_tester_map_t testers;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        testers.swap(testerMap());
    }
    for (auto& [name, tester] : testers)
        delete tester;
}

void ZyMetricPerformanceTesterBasic::addMetric(const std::string& metric)
{
    mMetricStrings.push_back(metric);
}

std::string ZyMetricPerformanceTesterBasic::getCurrentLabelName() const
{
    return zyformat("%s-%d", mName.c_str(), mCount);
}

void ZyMetricPerformanceTesterBasic::outputTestResults()
{
    incrementCurrentCount();
    ZySD sd;
    outputTestRecord(sd);
    ZyTrace::BlockTimer::pushLog(sd);
}

ZySD ZyMetricPerformanceTesterBasic::analyzeMetricPerformanceLog(std::istream& is)
{
    ZySD ret;
    while (is.good() && is.peek() != std::char_traits<char>::eof())
    {
        ZySD cur;
        if (ZySDSerialize::fromXMLEmbedded(cur, is, true) < 0)
            break;
        for (auto it = cur.beginMap(); it != cur.endMap(); ++it)
        {
            const std::string& label = it->first;
            const ZySD& record = it->second;
            ZyMetricPerformanceTesterBasic* tester = getTester(record["Name"].asString());
            if (!tester)
                continue;
            ret[label]["Name"] = record["Name"];
            for (const std::string& metric : tester->mMetricStrings)
                ret[label][metric] = record[metric];
        }
    }
    return ret;
}

bool ZyMetricPerformanceTesterBasic::doAnalysisMetrics(const std::string& baseline, const std::string& target,
                                                       const std::string& output)
{
    name_tester_map_t testers;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        testers = testerMap();
    }
    if (testers.empty())
        return true;

    std::ifstream base_is(baseline);
    std::ifstream target_is(target);
    if (!base_is.is_open() || !target_is.is_open())
    {
        ZY_WARNS() << "'-analyzeperformance' error : baseline or current target file inexistent" << ZY_ENDL;
        return false;
    }
    const ZySD base = analyzeMetricPerformanceLog(base_is);
    base_is.close();
    const ZySD current = analyzeMetricPerformanceLog(target_is);
    target_is.close();

    std::ofstream os(output, std::ios::out | std::ios::trunc);
    os << "Label, Metric, Base(B), Target(T), Diff(T-B), Percentage(100*T/B)\n";
    bool ok = true;
    for (auto& [name, tester] : testers)
        ok &= tester->analyzePerformance(os, base, current);
    os.flush();
    os.close();
    return ok;
}

bool ZyMetricPerformanceTesterBasic::analyzePerformance(std::ostream& os, const ZySD& base, const ZySD& current)
{
    bool ok = true;
    resetCurrentCount();
    std::string label = getCurrentLabelName();
    while (base.has(label) || current.has(label))
    {
        if (base.has(label) && current.has(label))
        {
            os << label << "\n";
            const ZySD& base_record = base[label];
            const ZySD& current_record = current[label];
            for (const std::string& metric : mMetricStrings)
            {
                const ZySD& value = current_record[metric];
                switch (value.type())
                {
                case ZySD::TypeInteger:
                    compareTestResults(os, metric, static_cast<std::int32_t>(base_record[metric].asInteger()),
                                       static_cast<std::int32_t>(value.asInteger()));
                    break;
                case ZySD::TypeReal:
                    compareTestResults(os, metric, static_cast<float>(base_record[metric].asReal()),
                                       static_cast<float>(value.asReal()));
                    break;
                default:
                    // A record from a file: a metric it lacks is refused, not fatal.
                    ZY_WARNS() << "unsupported metric " << metric << " ZySD type: " << static_cast<int>(value.type())
                               << ZY_ENDL;
                    ok = false;
                    break;
                }
            }
        }
        incrementCurrentCount();
        label = getCurrentLabelName();
    }
    return ok;
}

void ZyMetricPerformanceTesterBasic::compareTestResults(std::ostream& os, const std::string& metric,
                                                        std::int32_t base, std::int32_t current)
{
    const std::int32_t diff = static_cast<std::int32_t>(static_cast<std::uint32_t>(current)
                                                        - static_cast<std::uint32_t>(base));
    const float percentage = base != 0 ? 100.f * static_cast<float>(current) / static_cast<float>(base) : 0.f;
    os << zyformat(" ,%s, %d, %d, %d, %.4f\n", metric.c_str(), base, current, diff, percentage);
}

void ZyMetricPerformanceTesterBasic::compareTestResults(std::ostream& os, const std::string& metric, float base,
                                                        float current)
{
    const float percentage = std::fabs(base) > 0.0001f ? 100.f * current / base : 0.f;
    os << zyformat(" ,%s, %.4f, %.4f, %.4f, %.4f\n", metric.c_str(), base, current, current - base, percentage);
}

//
// ZyMetricPerformanceTesterWithSession
//

ZyMetricPerformanceTesterWithSession::ZyTestSession::~ZyTestSession() = default;

ZyMetricPerformanceTesterWithSession::ZyMetricPerformanceTesterWithSession(const std::string& name)
    : ZyMetricPerformanceTesterBasic(name)
{
}

ZyMetricPerformanceTesterWithSession::~ZyMetricPerformanceTesterWithSession()
{
    delete mBaseSessionp;
    delete mCurrentSessionp;
}

bool ZyMetricPerformanceTesterWithSession::analyzePerformance(std::ostream& os, const ZySD& base,
                                                              const ZySD& current)
{
    resetCurrentCount();
    mBaseSessionp = loadTestSession(base);
    resetCurrentCount();
    mCurrentSessionp = loadTestSession(current);

    const bool loaded = mBaseSessionp && mCurrentSessionp;
    if (loaded)
        compareTestSessions(os);
    else
        ZY_WARNS() << "Error loading test sessions." << ZY_ENDL;

    delete mBaseSessionp;
    mBaseSessionp = nullptr;
    delete mCurrentSessionp;
    mCurrentSessionp = nullptr;
    return loaded;
}
