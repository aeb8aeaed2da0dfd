// Metric performance testers: registry, metric logs and the comparison report.
#include "zymetricperformancetester.h"

#include "zyerror.h"
#include "zyfasttimer.h"
#include "zysdserialize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
int sDeleted = 0;

class CountTester : public ZyMetricPerformanceTesterBasic
{
public:
    explicit CountTester(const std::string& name) : ZyMetricPerformanceTesterBasic(name)
    {
        addMetric("Count");
        addMetric("Time");
    }
    ~CountTester() override { ++sDeleted; }

    void outputTestRecord(ZySD& sd) override
    {
        const std::string label = getCurrentLabelName();
        sd[label]["Name"] = getTesterName();
        sd[label]["Count"] = mCount;
        sd[label]["Time"] = mTime;
    }

    int mCount = 0;
    double mTime = 0.0;
};

struct Session : ZyMetricPerformanceTesterWithSession::ZyTestSession
{
    int records = 0;
};

class SessionTester : public ZyMetricPerformanceTesterWithSession
{
public:
    explicit SessionTester(const std::string& name) : ZyMetricPerformanceTesterWithSession(name) { addMetric("Count"); }

    void outputTestRecord(ZySD&) override {}

    ZyTestSession* loadTestSession(const ZySD& log) override
    {
        int records = 0;
        for (std::string label = getCurrentLabelName(); log.has(label); label = getCurrentLabelName())
        {
            ++records;
            incrementCurrentCount();
        }
        if (records == 0)
            return nullptr;
        auto* session = new Session;
        session->records = records;
        return session;
    }
    void compareTestSessions(std::ostream& os) override
    {
        os << "sessions " << static_cast<Session*>(mBaseSessionp)->records << " "
           << static_cast<Session*>(mCurrentSessionp)->records << "\n";
    }
};

/// One record per document, as the metric log holds them.
std::string record(const std::string& label, const ZySD& values)
{
    ZySD sd;
    sd[label] = values;
    std::ostringstream out;
    ZySDSerialize::toXML(sd, out);
    return out.str() + "\n";
}

ZySD values(const char* name, const ZySD& count, const ZySD& time)
{
    ZySD map = ZySD::emptyMap();
    if (name)
        map["Name"] = name;
    if (!count.isUndefined())
        map["Count"] = count;
    if (!time.isUndefined())
        map["Time"] = time;
    return map;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class MetricTesterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        mRecorder = ZyError::addGenericRecorder([this](ZyError::ELevel level, const std::string& line) {
            if (level == ZyError::LEVEL_WARN)
                mWarnings.push_back(line);
        });
        const char* tmp = std::getenv("TMPDIR");
        mDir = std::string(tmp ? tmp : "/tmp") + "/";
    }
    void TearDown() override
    {
        ZyMetricPerformanceTesterBasic::cleanupClass();
        ZyTrace::BlockTimer::sMetricLog = false;
        ZyTrace::BlockTimer::sLogName.clear();
        ZyError::resetConfiguration();
    }

    void writeFile(const std::string& name, const std::string& text)
    {
        std::ofstream out(mDir + name);
        out << text;
    }

    std::string mDir;
    std::vector<std::string> mWarnings;
    ZyError::RecorderPtr mRecorder;
};

const char* const HEADER = "Label, Metric, Base(B), Target(T), Diff(T-B), Percentage(100*T/B)\n";
} // namespace

TEST_F(MetricTesterTest, RegistryAndRequests)
{
    auto* tester = new CountTester("T");
    EXPECT_TRUE(tester->isValid());
    EXPECT_EQ(ZyMetricPerformanceTesterBasic::getTester("T"), tester);
    EXPECT_EQ(ZyMetricPerformanceTesterBasic::getTester("U"), nullptr);

    struct Case
    {
        bool on;
        const char* logName;
        const char* tester;
        bool requested;
    };
    const Case cases[] = {
        {true, "metric", "T", true},  {true, "metric", "anything", true}, {true, "T", "T", true},
        {true, "T", "U", false},      {false, "metric", "T", false},      {false, "T", "T", false},
    };
    for (const Case& c : cases)
    {
        ZyTrace::BlockTimer::sMetricLog = c.on;
        ZyTrace::BlockTimer::sLogName = c.logName;
        EXPECT_EQ(ZyMetricPerformanceTesterBasic::isMetricLogRequested(c.tester), c.requested)
            << c.on << " " << c.logName << " " << c.tester;
    }

    sDeleted = 0;
    new CountTester("V");
    ZyMetricPerformanceTesterBasic::cleanupClass();
    EXPECT_EQ(sDeleted, 2);
    EXPECT_EQ(ZyMetricPerformanceTesterBasic::getTester("T"), nullptr);
}

TEST_F(MetricTesterTest, ReadingALogKeepsKnownTestersAndTheirMetrics)
{
    new CountTester("T");
    ZySD extra = values("T", 1, 2.0);
    extra["Other"] = 5;
    const std::string log = record("T-1", extra) + record("X-1", values(nullptr, 3, 1.0))
                          + record("U-1", values("U", 3, 1.0)) + record("T-1", values("T", 7, ZySD()))
                          + "<llsd><map><key>broken";
    std::istringstream in(log);
    const ZySD result = ZyMetricPerformanceTesterBasic::analyzeMetricPerformanceLog(in);
    ASSERT_TRUE(result.isMap());
    EXPECT_EQ(result.size(), 1) << "records without a name or of unknown testers are ignored";
    EXPECT_EQ(result["T-1"]["Name"].asString(), "T");
    EXPECT_EQ(result["T-1"]["Count"].asInteger(), 7) << "a later record of the same label overwrites";
    EXPECT_TRUE(result["T-1"]["Time"].isUndefined());
    EXPECT_FALSE(result["T-1"].has("Other")) << "only the tester's metrics are kept";
}

TEST_F(MetricTesterTest, ReportComparesMatchingLabels)
{
    new CountTester("T");
    writeFile("base.vuv", record("T-1", values("T", 200, 0.5)) + record("T-2", values("T", 1, 1.0))
                              + record("T-3", values("T", 0, 0.00005)) + record("T-5", values("T", 1, 1.0)));
    writeFile("target.vuv", record("T-1", values("T", 250, 1.0)) + record("T-3", values("T", 9, 2.0))
                                + record("T-5", values("T", 1, 1.0)));
    ASSERT_TRUE(ZyMetricPerformanceTesterBasic::doAnalysisMetrics(mDir + "base.vuv", mDir + "target.vuv",
                                                                  mDir + "report.csv"));
    const std::string expected = std::string(HEADER) + "T-1\n"
                               + " ,Count, 200, 250, 50, 125.0000\n"
                                 " ,Time, 0.5000, 1.0000, 0.5000, 200.0000\n"
                                 "T-3\n"
                                 " ,Count, 0, 9, 9, 0.0000\n"
                                 " ,Time, 0.0000, 2.0000, 2.0000, 0.0000\n";
    EXPECT_EQ(readFile(mDir + "report.csv"), expected) << "T-2 is skipped and the scan stops at T-4";
    EXPECT_TRUE(mWarnings.empty());
}

TEST_F(MetricTesterTest, NoReportWithoutTestersOrLogs)
{
    writeFile("base.vuv", record("T-1", values("T", 1, 1.0)));
    writeFile("target.vuv", record("T-1", values("T", 1, 1.0)));
    EXPECT_TRUE(ZyMetricPerformanceTesterBasic::doAnalysisMetrics(mDir + "base.vuv", mDir + "target.vuv",
                                                                  mDir + "none.csv"));
    EXPECT_FALSE(std::ifstream(mDir + "none.csv").is_open()) << "no tester, no report";

    new CountTester("T");
    EXPECT_FALSE(ZyMetricPerformanceTesterBasic::doAnalysisMetrics(mDir + "missing.vuv", mDir + "target.vuv",
                                                                   mDir + "none.csv"));
    ASSERT_EQ(mWarnings.size(), 1u);
    EXPECT_NE(mWarnings[0].find("'-analyzeperformance' error : baseline or current target file inexistent"),
              std::string::npos);
    EXPECT_FALSE(std::ifstream(mDir + "none.csv").is_open());
}

TEST_F(MetricTesterTest, MissingMetricIsRefusedNotFatal)
{
    new CountTester("T");
    writeFile("base.vuv", record("T-1", values("T", 1, 1.0)) + record("T-2", values("T", 2, 2.0)));
    writeFile("target.vuv", record("T-1", values("T", 1, ZySD())) + record("T-2", values("T", 4, 4.0)));
    EXPECT_FALSE(ZyMetricPerformanceTesterBasic::doAnalysisMetrics(mDir + "base.vuv", mDir + "target.vuv",
                                                                   mDir + "report.csv"));
    ASSERT_EQ(mWarnings.size(), 1u);
    EXPECT_NE(mWarnings[0].find("unsupported metric Time ZySD type: 0"), std::string::npos) << mWarnings[0];
    const std::string expected = std::string(HEADER) + "T-1\n"
                               + " ,Count, 1, 1, 0, 100.0000\n"
                                 "T-2\n"
                                 " ,Count, 2, 4, 2, 200.0000\n"
                                 " ,Time, 2.0000, 4.0000, 2.0000, 200.0000\n";
    EXPECT_EQ(readFile(mDir + "report.csv"), expected) << "the other metrics and records are still compared";
}

TEST_F(MetricTesterTest, IntegerDifferenceWraps)
{
    auto* tester = new CountTester("T");
    std::ostringstream out;
    tester->compareTestResults(out, "m", std::int32_t(-2147483647 - 1), std::int32_t(2147483647));
    EXPECT_EQ(out.str(), " ,m, -2147483648, 2147483647, -1, -100.0000\n");
}

TEST_F(MetricTesterTest, SessionsLoadAndCompare)
{
    new SessionTester("S");
    writeFile("base.vuv", record("S-1", values("S", 1, ZySD())) + record("S-2", values("S", 1, ZySD())));
    writeFile("target.vuv", record("S-1", values("S", 1, ZySD())));
    ASSERT_TRUE(ZyMetricPerformanceTesterBasic::doAnalysisMetrics(mDir + "base.vuv", mDir + "target.vuv",
                                                                  mDir + "report.csv"));
    EXPECT_EQ(readFile(mDir + "report.csv"), std::string(HEADER) + "sessions 2 1\n");

    writeFile("empty.vuv", "");
    EXPECT_FALSE(ZyMetricPerformanceTesterBasic::doAnalysisMetrics(mDir + "base.vuv", mDir + "empty.vuv",
                                                                   mDir + "report.csv"));
    ASSERT_EQ(mWarnings.size(), 1u);
    EXPECT_NE(mWarnings[0].find("Error loading test sessions."), std::string::npos);
}

TEST(MetricTesterDeathTest, NamingErrorsAreFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            new CountTester("");
        },
        "Empty name passed to constructor");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            new CountTester("D");
            new CountTester("D");
        },
        "Tester name is already used by some other tester : D");
}

TEST_F(MetricTesterTest, RecordsReachTheMetricLogInOrder)
{
    auto* tester = new CountTester("T");
    std::ostringstream drained;
    ZyTrace::BlockTimer::writeLog(drained);
    for (int i = 1; i <= 3; ++i)
    {
        tester->mCount = i * 10;
        tester->mTime = i / 2.0;
        tester->outputTestResults();
    }
    std::ostringstream log;
    ZyTrace::BlockTimer::writeLog(log);
    std::istringstream in(log.str());
    const ZySD result = ZyMetricPerformanceTesterBasic::analyzeMetricPerformanceLog(in);
    ASSERT_EQ(result.size(), 3) << log.str();
    for (int i = 1; i <= 3; ++i)
    {
        const std::string label = "T-" + std::to_string(i);
        EXPECT_EQ(result[label]["Count"].asInteger(), i * 10) << label;
        EXPECT_DOUBLE_EQ(result[label]["Time"].asReal(), i / 2.0) << label;
    }
}

TEST_F(MetricTesterTest, TestersRegisterFromManyThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                new CountTester("T" + std::to_string(t) + "-" + std::to_string(i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 50; ++i)
            EXPECT_NE(ZyMetricPerformanceTesterBasic::getTester("T" + std::to_string(t) + "-" + std::to_string(i)),
                      nullptr);
    sDeleted = 0;
    ZyMetricPerformanceTesterBasic::cleanupClass();
    EXPECT_EQ(sDeleted, 400);
}
