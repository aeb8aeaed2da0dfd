// Metric performance testers: named objects that record measurements into the metric log, and
// the comparison of two such logs into a comma-separated report.
#pragma once

#include "zysd.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class ZyMetricPerformanceTesterBasic
{
public:
    /// Registers the tester under `name`, which must not be empty nor taken.
    explicit ZyMetricPerformanceTesterBasic(const std::string& name);
    /// Leaves the registry entry in place: testers are deleted by cleanupClass() only.
    virtual ~ZyMetricPerformanceTesterBasic();
    ZyMetricPerformanceTesterBasic(const ZyMetricPerformanceTesterBasic&) = delete;
    ZyMetricPerformanceTesterBasic& operator=(const ZyMetricPerformanceTesterBasic&) = delete;

    /// Writes this tester's part of the report, record by record; false when a record could not
    /// be compared (its part of the report is then incomplete).
    [[nodiscard]] virtual bool analyzePerformance(std::ostream& os, const ZySD& base, const ZySD& current);
    virtual void compareTestResults(std::ostream& os, const std::string& metric, std::int32_t base,
                                    std::int32_t current);
    virtual void compareTestResults(std::ostream& os, const std::string& metric, float base, float current);
    /// Fills one record with the current measurements.
    virtual void outputTestRecord(ZySD& sd) = 0;

    /// Hands one record to the metric log.
    void outputTestResults();
    void addMetric(const std::string& metric);

    const std::string& getTesterName() const { return mName; }
    bool isValid() const { return mValidInstance; }
    const std::vector<std::string>& getMetricStrings() const { return mMetricStrings; }

    [[nodiscard]] static bool addTester(ZyMetricPerformanceTesterBasic* tester);
    static ZyMetricPerformanceTesterBasic* getTester(const std::string& name);
    static bool isMetricLogRequested(const std::string& name);
    /// Deletes every registered tester and empties the registry.
    static void cleanupClass();

    /// The records of a metric log that belong to registered testers, by label.
    static ZySD analyzeMetricPerformanceLog(std::istream& is);
    /// Writes the comparison report of two metric logs; false when a log is missing or a
    /// tester could not compare its records.
    [[nodiscard]] static bool doAnalysisMetrics(const std::string& baseline, const std::string& target,
                                                const std::string& output);

protected:
    /// "<name>-<count>", the label of the current record.
    std::string getCurrentLabelName() const;
    void resetCurrentCount() { mCount = 1; }
    void incrementCurrentCount() { ++mCount; }
    std::int32_t getCurrentCount() const { return mCount; }

private:
    const std::string mName;
    std::int32_t mCount = 0;
    bool mValidInstance = false;
    std::vector<std::string> mMetricStrings;

    typedef std::map<std::string, ZyMetricPerformanceTesterBasic*> name_tester_map_t;
    static name_tester_map_t& testerMap();
};

/// A tester that compares whole sessions rather than single records.
class ZyMetricPerformanceTesterWithSession : public ZyMetricPerformanceTesterBasic
{
public:
    class ZyTestSession
    {
    public:
        virtual ~ZyTestSession();
    };

    explicit ZyMetricPerformanceTesterWithSession(const std::string& name);
    ~ZyMetricPerformanceTesterWithSession() override;

    /// Loads both sessions and compares them; false when either does not load.
    [[nodiscard]] bool analyzePerformance(std::ostream& os, const ZySD& base, const ZySD& current) override;

protected:
    /// A session built from a metric log, or null when the log holds none.
    virtual ZyTestSession* loadTestSession(const ZySD& log) = 0;
    virtual void compareTestSessions(std::ostream& os) = 0;

    ZyTestSession* mBaseSessionp = nullptr;
    ZyTestSession* mCurrentSessionp = nullptr;
};
