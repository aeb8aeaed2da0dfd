// Tests of the expression calculator: grammar and precedence, functions in degrees, constants
// and variables, and the positions and messages of errors.
#include "zycalc.h"
#include "zycalcparser.h"
#include "zyerror.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
class CalcTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        ZyCalc::cleanUp();
        mCalc = ZyCalc::getInstance();
    }
    void TearDown() override
    {
        ZyCalc::cleanUp();
        ZyLogTest::TearDown();
    }
    ZyCalc* mCalc = nullptr;
};
} // namespace

TEST_F(CalcTest, EvaluatesExpressions)
{
    struct Case
    {
        const char* text;
        float value;
    } cases[] = {
        {"  = 2 * ( 3 + 4 )  ", 14.f},
        {"1+2*3", 7.f},
        {"10-4-3", 3.f},
        {"8/4/2", 1.f},
        {"-2^2", 4.f},
        {"2^3^2", 64.f},
        {"10%4", 2.f},
        {"-7%3", -1.f},
        {"+5", 5.f},
        {"2*-3", -6.f},
        {".5+1.", 1.5f},
        {"1.5e2", 150.f},
        {"2E-1", 0.2f},
        {"sin(30)", 0.5f},
        {"COS ( 60 )", 0.5f},
        {"tan(45)", 1.f},
        {"asin(1)", 90.f},
        {"acos(0)", 90.f},
        {"ATAN(1)", 45.f},
        {"ATAN2(1,1)", 0.785398185f},
        {"sqrt(16)", 4.f},
        {"log(exp(2))", 2.f},
        {"abs(-3)", 3.f},
        {"FLR(-2.5)", -3.f},
        {"CEIL(2.1)", 3.f},
        {"min(3, -1)", -1.f},
        {"MAX(3, -1)", 3.f},
        {"GRAVITY", -9.80000019f},
        {"pi", 3.14159274f},
        {"two_pi/pi", 2.f},
        {"DEG_TO_RAD*RAD_TO_DEG", 1.f},
        {"sqrt2*sqrt2", 2.f},
    };
    for (const Case& c : cases)
    {
        float result = -999.f;
        EXPECT_TRUE(mCalc->evalString(c.text, result)) << c.text;
        EXPECT_NEAR(result, c.value, 1e-5f * std::max(1.f, std::fabs(c.value))) << c.text;
        EXPECT_EQ(mCalc->getLastErrorPos(), 0u) << c.text;
    }
}

TEST_F(CalcTest, ReportsErrorsWithPositions)
{
    struct Case
    {
        const char* text;
        std::size_t position;
        const char* message;
    } cases[] = {
        {"", 0, "Calc parser exception: Syntax error at 0"},
        {"   ", 3, "Calc parser exception: Syntax error at 3"},
        {"2+", 2, "Calc parser exception: Syntax error at 2"},
        {"(1+2", 4, "Calc parser exception: Syntax error at 4"},
        {"--5", 1, "Calc parser exception: Syntax error at 1"},
        {"SQRT(-1)", 8, "Calc parser exception: Domain error at 8"},
        {"(0/0)", 5, "Calc parser exception: Domain error at 5"},
        {"FOO+1", 3, "Calc parser exception: Unknown symbol FOO at 3"},
        {"ATAN2(1)", 5, "Calc parser exception: Unknown symbol ATAN2 at 5"},
        {"2 3", 2, "Unhandled syntax error at 2"},
        {"2PI", 1, "Unhandled syntax error at 1"},
        {"4)", 1, "Unhandled syntax error at 1"},
        {"FLR(1e30)", 9, "Calc parser exception: Domain error at 9"},
    };
    for (const Case& c : cases)
    {
        clearLog();
        float result = 0.f;
        EXPECT_FALSE(mCalc->evalString(c.text, result)) << c.text;
        EXPECT_EQ(mCalc->getLastErrorPos(), c.position) << c.text;
        EXPECT_TRUE(logged(std::string(c.message) + " in expression: " + c.text)) << c.text;
    }
    // The statement that was complete before the leftover input still gave its value.
    float result = 0.f;
    EXPECT_FALSE(mCalc->evalString("2 3", result));
    EXPECT_EQ(result, 2.f);
    // A success clears the error position.
    EXPECT_TRUE(mCalc->evalString("1", result));
    EXPECT_EQ(mCalc->getLastErrorPos(), 0u);
}

TEST_F(CalcTest, NaNFromOperatorsIsNotADomainError)
{
    float result = 0.f;
    EXPECT_TRUE(mCalc->evalString("0/0", result));
    EXPECT_TRUE(std::isnan(result));
    EXPECT_TRUE(mCalc->evalString("1/0", result));
    EXPECT_TRUE(std::isinf(result));
}

TEST_F(CalcTest, Variables)
{
    float result = 0.f;
    mCalc->setVar(ZyCalc::X_POS, 12.5f);
    EXPECT_TRUE(mCalc->evalString("px/2", result));
    EXPECT_EQ(result, 6.25f);
    mCalc->setVar(ZyCalc::X_POS, 1.f); // overwritten
    EXPECT_TRUE(mCalc->evalString("PX", result));
    EXPECT_EQ(result, 1.f);

    mCalc->setVar("px", 3.f); // lower-case names are never found
    mCalc->setVar(ZyCalc::TEX_GLOW, 0.25f);
    EXPECT_TRUE(mCalc->evalString("glow*4", result));
    EXPECT_EQ(result, 1.f);

    // Constants win over variables of the same name.
    mCalc->setVar("PI", 3.f);
    EXPECT_TRUE(mCalc->evalString("PI", result));
    EXPECT_FLOAT_EQ(result, 3.14159274f);

    mCalc->clearVar(ZyCalc::X_POS);
    EXPECT_FALSE(mCalc->evalString("PX", result));
    mCalc->clearAllVariables();
    EXPECT_FALSE(mCalc->evalString("GLOW", result));
    EXPECT_TRUE(mCalc->evalString("SQRT3", result));
    EXPECT_TRUE(mCalc->getVariables().empty());
    EXPECT_EQ(mCalc->getConstants().size(), 9u);
}

TEST_F(CalcTest, InstanceLifecycle)
{
    mCalc->setVar("A", 1.f);
    EXPECT_EQ(ZyCalc::getInstance(), mCalc);
    ZyCalc::cleanUp();
    ZyCalc* fresh = ZyCalc::getInstance();
    EXPECT_TRUE(fresh->getVariables().empty());
}

TEST_F(CalcTest, ParserWithoutConstantsTable)
{
    float result = 0.f;
    ZyCalcParser parser(result, nullptr, nullptr);
    const char* text = "X+1";
    try
    {
        (void)zycalc::classic::parse(text, parser, zycalc::classic::space_p);
        ADD_FAILURE() << "no error raised";
    }
    catch (const zycalc::parse_error_t& e)
    {
        EXPECT_EQ(e.descriptor, "Missing constants table");
    }
    EXPECT_TRUE(zycalc::classic::parse("2*3", parser, zycalc::classic::space_p).full);
    EXPECT_EQ(result, 6.f);
}
