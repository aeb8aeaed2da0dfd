// Tests of settings: the value stack and signals of one setting, typed access through groups.
#include "zycontrol.h"

#include "zyfolderlogtest.h"
#include "zycolor3.h"
#include "zycolor4.h"
#include "zydir.h"
#include "zytimer.h"
#include "zyrect.h"
#include "zyvector3.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace
{
typedef ZyControlVariable CV;

class ControlTest : public ZyFolderLogTest
{
protected:
    int countLogged(const std::string& text) const
    {
        int n = 0;
        for (const auto& line : lines())
            n += line.find(text) != std::string::npos;
        return n;
    }
};

struct CommitLog
{
    int commits = 0;
    ZySD last_new, last_previous;
    void connect(CV& control)
    {
        control.getCommitSignal()->connect([this](CV*, const ZySD& n, const ZySD& p) {
            ++commits;
            last_new = n;
            last_previous = p;
        });
    }
};
} // namespace

TEST_F(ControlTest, StackShapesAndCommitSignal)
{
    ZyPointer<CV> c = new CV("Count", TYPE_S32, ZySD(5), "a count", CV::PERSIST_NON_DEFAULT);
    CommitLog log;
    log.connect(*c);

    c->setValue(ZySD(5), true); // equal to the default
    EXPECT_EQ(log.commits, 0);
    EXPECT_TRUE(c->isDefault());

    c->setValue(ZySD(7), false); // unsaved override on a setting at its default
    EXPECT_EQ(c->stackDepth(), 3u);
    EXPECT_EQ(c->getValue().asInteger(), 7);
    EXPECT_EQ(c->getSaveValue().asInteger(), 5);
    EXPECT_FALSE(c->shouldSave(true));
    EXPECT_EQ(log.commits, 1);
    EXPECT_EQ(log.last_previous.asInteger(), 5);

    c->setValue(ZySD(7), false); // same as the current value: nothing
    EXPECT_EQ(log.commits, 1);

    c->setValue(ZySD(9), true); // a saved set drops the override
    EXPECT_EQ(c->stackDepth(), 2u);
    EXPECT_EQ(c->getSaveValue().asInteger(), 9);
    EXPECT_TRUE(c->shouldSave(true));

    c->setValue(ZySD(5), true);
    EXPECT_TRUE(c->isDefault());

    int before = log.commits;
    c->resetToDefault(true); // fires even without a change
    EXPECT_EQ(log.commits, before + 1);
    EXPECT_EQ(log.last_new.asInteger(), log.last_previous.asInteger());

    c->setValue(ZySD(3), true);
    c->setDefaultValue(ZySD(4));
    EXPECT_TRUE(c->isDefault());
    EXPECT_EQ(c->getValue().asInteger(), 4);
}

TEST_F(ControlTest, NormalisationAndComparison)
{
    ZyPointer<CV> b = new CV("Flag", TYPE_BOOLEAN, ZySD(true), "", CV::PERSIST_NEVER);
    struct Case
    {
        const char* text;
        bool expected;
    } cases[] = {{"T", true}, {"yes", false}, {" true ", true}, {"0", false}, {"True", true}};
    for (const auto& c : cases)
    {
        b->setValue(ZySD(c.text), true);
        EXPECT_TRUE(b->getValue().isBoolean()) << c.text;
        EXPECT_EQ(b->getValue().asBoolean(), c.expected) << c.text;
    }

    ZyPointer<CV> sd = new CV("Blob", TYPE_ZYSD, ZySD(), "", CV::PERSIST_NEVER);
    CommitLog log;
    log.connect(*sd);
    sd->setValue(ZySD("{'a':i1}"), true);
    ASSERT_TRUE(sd->getValue().isMap());
    EXPECT_EQ(sd->getValue()["a"].asInteger(), 1);
    sd->setValue(ZySD("{'a':"), true); // no parse: the text itself
    EXPECT_EQ(sd->getValue().asString(), "{'a':");
    sd->setValue(ZySD("{'a':"), true); // identical, still a change
    EXPECT_EQ(log.commits, 3);
    EXPECT_FALSE(sd->isDefault());

    ZyPointer<CV> f = new CV("F", TYPE_F32, ZySD(std::nan("")), "", CV::PERSIST_NEVER);
    EXPECT_FALSE(f->zysd_compare(f->getDefault(), f->getDefault()));
    ZyPointer<CV> u = new CV("U", TYPE_U32, ZySD(-1), "", CV::PERSIST_NEVER);
    EXPECT_TRUE(u->zysd_compare(ZySD(-1), ZySD(static_cast<ZySD::Integer>(0xFFFFFFFFLL))));
    ZyPointer<CV> r = new CV("R", TYPE_RECT, ZyRectBase<int>(1, 2, 3, 4).getValue(), "", CV::PERSIST_NEVER);
    EXPECT_FALSE(r->zysd_compare(r->getDefault(), ZyRectBase<int>(1, 2, 3, 5).getValue()));
    EXPECT_TRUE(r->zysd_compare(r->getDefault(), ZyRectBase<int>(1, 2, 3, 4).getValue()));
}

TEST_F(ControlTest, ValidateSignalAndsEverySlot)
{
    ZyPointer<CV> c = new CV("V", TYPE_S32, ZySD(0), "", CV::PERSIST_NEVER);
    int first = 0, second = 0;
    c->getValidateSignal()->connect([&](CV*, const ZySD& v) {
        ++first;
        return v.asInteger() != 13;
    });
    c->getValidateSignal()->connect([&](CV*, const ZySD&) {
        ++second;
        return true;
    });
    c->setValue(ZySD(13), true);
    EXPECT_EQ(c->getValue().asInteger(), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    c->setValue(ZySD(12), true);
    EXPECT_EQ(c->getValue().asInteger(), 12);
}

TEST_F(ControlTest, ShouldSaveByPersistMode)
{
    struct Case
    {
        CV::ePersist persist;
        bool changed, nondefault_only, expected;
    } cases[] = {
        {CV::PERSIST_NEVER, true, false, false},       {CV::PERSIST_ALWAYS, false, true, true},
        {CV::PERSIST_NON_DEFAULT, false, false, true}, {CV::PERSIST_NON_DEFAULT, false, true, false},
        {CV::PERSIST_NON_DEFAULT, true, true, true},
    };
    for (const auto& c : cases)
    {
        ZyPointer<CV> v = new CV("S", TYPE_S32, ZySD(1), "comment", c.persist);
        if (c.changed)
            v->setValue(ZySD(2), true);
        EXPECT_EQ(v->shouldSave(c.nondefault_only), c.expected) << c.persist << c.changed << c.nondefault_only;
    }
}

TEST_F(ControlTest, PersistedSettingWithoutCommentIsFatal)
{
    EXPECT_DEATH({ ZyError::logToStderr(); ZyPointer<CV> c = new CV("Nameless", TYPE_S32, ZySD(1), "", CV::PERSIST_ALWAYS); },
                 "Must supply a comment for control Nameless");
}

TEST_F(ControlTest, TypedAccessConvertsAndWarns)
{
    ZyControlGroup group("TypedAccess");
    group.declareF32("Speed", 2.f, "speed");
    group.declareBOOL("On", true, "on");
    group.declareU32("Big", 0, "big");
    group.declareControl("Tint", TYPE_COLOR4, ZyColor4(0.f, 0.f, 0.f, 1.f).getValue(), "tint",
                         CV::PERSIST_NON_DEFAULT);

    group.getControl("Speed")->setValue(ZySD("1.5"), true); // stored as a string, read as a float
    EXPECT_FLOAT_EQ(group.getF32("Speed"), 1.5f);

    EXPECT_EQ(group.getF32("On"), 0.f);
    EXPECT_TRUE(logged("Invalid F32 value for On: Boolean")) << (lines().empty() ? std::string() : lines().back());

    group.setU32("Big", 4294967295u);
    EXPECT_EQ(group.getControl("Big")->getValue().asInteger(), -1);
    EXPECT_EQ(group.getU32("Big"), 4294967295u);

    group.set<ZyColor4>("Tint", ZyColor4(1.5f, 0.5f, 0.5f, -1.f));
    clearLog();
    ZyColor4 tint = group.getColor4("Tint");
    EXPECT_FLOAT_EQ(tint.mV[0], 1.5f);
    EXPECT_FLOAT_EQ(tint.mV[3], -1.f);
    EXPECT_EQ(countLogged("value out of range"), 1);
    EXPECT_TRUE(logged("Color Tint red value out of range"));

    clearLog();
    group.setS32("Speed", 3); // wrong type: nothing changes
    EXPECT_TRUE(logged("Invalid control Speed"));
    EXPECT_FLOAT_EQ(group.getF32("Speed"), 1.5f);
    EXPECT_EQ(group.getS32("Missing"), 0);
    EXPECT_TRUE(logged("Control Missing not found."));
    EXPECT_EQ(group.getColor3("Speed").mV[0], ZyColor3::white.mV[0]);
}

TEST_F(ControlTest, RedeclarationKeepsLoadedValue)
{
    ZyControlGroup group("Redeclare");
    group.declareControl("Zoom", TYPE_F32, ZySD(3.0), "zoom", CV::PERSIST_ALWAYS);
    CV* c = group.declareF32("Zoom", 1.f, "zoom in code");
    EXPECT_EQ(c->getDefault().asReal(), 1.0);
    EXPECT_EQ(c->getValue().asReal(), 3.0);
    EXPECT_EQ(c->getSaveValue().asReal(), 3.0);
    EXPECT_EQ(c->getComment(), "zoom");

    group.declareS32("Zoom", 7, "other type");
    EXPECT_TRUE(logged("Control named Zoom already exists, ignoring new declaration."));
    EXPECT_EQ(c->getValue().asReal(), 3.0);
    EXPECT_TRUE(c->isType(TYPE_F32));
}

TEST_F(ControlTest, AsZySDLeavesOutStringsAndDefaults)
{
    ZyControlGroup group("AsZySD");
    group.declareS32("A", 1, "a");
    group.declareBOOL("B", false, "b");
    group.declareControl("S", TYPE_STRING, ZySD("text"), "s", CV::PERSIST_NON_DEFAULT);
    ZySD diffs = group.asZySD(true);
    EXPECT_TRUE(diffs.isArray());
    EXPECT_EQ(diffs.size(), 0);
    ZySD all = group.asZySD(false);
    ASSERT_TRUE(all.isMap());
    EXPECT_EQ(all.size(), 2);
    EXPECT_FALSE(all.has("S"));
    group.setS32("A", 2);
    group.setString("S", "other");
    diffs = group.asZySD(true);
    EXPECT_EQ(diffs.size(), 1);
    EXPECT_EQ(diffs["A"].asInteger(), 2);
}

TEST_F(ControlTest, DuplicateGroupNameIsFatal)
{
    ZyControlGroup group("Twice");
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyControlGroup again("Twice");
        },
        "ZyControlGroup instance with key .?Twice.? already exists!");
}

TEST_F(ControlTest, ProfileCountsLookupsAndWritesReport)
{
    gDirUtilp->initAppDirs("Orvanta", "");
    std::string report_path = gDirUtilp->getExpandedFilename(ZY_PATH_LOGS, "settings_profile.log");
    std::filesystem::create_directories(std::filesystem::path(report_path).parent_path());
    ZyControlGroup::profileCounts() = ZySD();
    ZyControlGroup::profileStartTime() = 0.0;
    {
        ZyControlGroup quiet("Quiet");
        quiet.declareS32("Q", 1, "q");
        (void)quiet.getControl("Q");
        EXPECT_EQ(ZyControlGroup::profileCounts().size(), 0);
    }
    ::setenv("ZY_SETTINGS_PROFILE", "", 1);
    {
        ZyControlGroup group("Profiled");
        ::unsetenv("ZY_SETTINGS_PROFILE");
        ASSERT_TRUE(group.isProfiling());
        group.declareS32("Often", 1, "often");
        group.declareS32("Rarely", 1, "rarely");
        EXPECT_TRUE(group.controlExists("Often"));
        for (int i = 0; i < 99; ++i)
            (void)group.getS32("Often");
        for (int i = 0; i < 29; ++i)
            (void)group.getS32("Rarely");
        EXPECT_EQ(ZyControlGroup::profileCounts()["Often"].asInteger(), 100);
        EXPECT_EQ(ZyControlGroup::profileCounts()["Rarely"].asInteger(), 30);
        // A run of 20 seconds: averages 5 and 1.
        ZyControlGroup::profileStartTime() = ZyTimer::getTotalSeconds() - 20.5;
        group.cleanup();
        EXPECT_EQ(ZyControlGroup::profileCounts().size(), 0);
        EXPECT_FALSE(group.controlExists("Often"));
    }
    std::ifstream in(report_path);
    std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(report, "Runtime (seconds): 20\n\n No. accesses   Avg. accesses/sec  Name\n"
                      "          100              5       Often\n");
}
