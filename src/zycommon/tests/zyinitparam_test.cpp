// Parameter blocks: describing, reading, validating and merging blocks.
#include "zyinitparam.h"
#include "zyinitparam_testparser.h"

#include "zyerror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ZyInitParam::name_stack_t;

namespace
{
enum EAlign : int
{
    ALIGN_LEFT = 0,
    ALIGN_RIGHT = 1,
    ALIGN_CENTER = 2
};
} // namespace

template <> struct ZyInitParam::TypeValues<EAlign> : ZyInitParam::TypeValuesHelper<EAlign>
{
    static void declareValues()
    {
        declare("right", ALIGN_RIGHT);
        declare("left", ALIGN_LEFT);
        declare("center", ALIGN_CENTER);
    }
};

namespace
{
struct Item : ZyInitParam::Block<Item>
{
    Mandatory<std::string> label{"label"};
    Optional<int> count{"count", 0};
};

struct Panel : ZyInitParam::Block<Panel>
{
    Mandatory<std::string> name{"name"};
    Optional<int> width{"width", 100};
    Optional<EAlign> align{"align", ALIGN_LEFT};
    Optional<Item> header{"header"};
    Multiple<int> sizes{"size"};
    Multiple<Item> items{"item"};
    Ignored comment{"comment"};
};

struct Limited : ZyInitParam::Block<Limited>
{
    Multiple<Item, AtMost<3>> few{"few"};
};

struct NeedsOne : ZyInitParam::Block<NeedsOne>
{
    Multiple<int, AtLeast<1>> some{"some"};
};

struct Derived : ZyInitParam::Block<Derived, Panel>
{
    Optional<std::string> width{"width", "wide"};
};

struct Shape : ZyInitParam::ChoiceBlock<Shape>
{
    Alternative<int> circle{"circle", 1};
    Alternative<std::string> square{"square", "s"};
};

struct Holder : ZyInitParam::Block<Holder>
{
    Optional<Shape> shape{"shape"};
    Optional<Atomic<Item>> atomic{"atomic"};
};

struct Bare : ZyInitParam::Block<Bare>
{
    Optional<int> value{"value"};
};

struct WithSynonym : ZyInitParam::Block<WithSynonym>
{
    Optional<int> height{"height"};
    Optional<std::string> text{"text"};
    WithSynonym()
    {
        addSynonym(height, "h");
        addSynonym(text, "");
    }
};

name_stack_t stackOf(std::initializer_list<const char*> names)
{
    name_stack_t stack;
    for (const char* name : names)
        stack.emplace_back(name, true);
    return stack;
}

class InitParamTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZyError::resetConfiguration();
        mRecorder = ZyError::addGenericRecorder([this](ZyError::ELevel level, const std::string& line) {
            if (level == ZyError::LEVEL_WARN)
                mWarnings.push_back(line);
        });
    }
    void TearDown() override { ZyError::resetConfiguration(); }

    bool read(ZyInitParam::BaseBlock& block, std::initializer_list<const char*> path,
              std::optional<std::string> value)
    {
        name_stack_t stack = stackOf(path);
        return mParser.submit(block, stack, std::move(value));
    }

    ZyTestParamParser mParser;
    std::vector<std::string> mWarnings;
    ZyError::RecorderPtr mRecorder;
};
} // namespace

TEST_F(InitParamTest, ReadsValuesByPath)
{
    Panel panel;
    EXPECT_TRUE(read(panel, {"name"}, "main"));
    EXPECT_TRUE(read(panel, {"width"}, "250"));
    EXPECT_TRUE(read(panel, {"header", "label"}, "top"));
    EXPECT_TRUE(read(panel, {"size", ""}, "4"));
    EXPECT_TRUE(read(panel, {"size", ""}, "5"));
    EXPECT_EQ(panel.name(), "main");
    EXPECT_EQ(panel.width(), 250);
    EXPECT_TRUE(panel.width.isProvided());
    EXPECT_FALSE(panel.align.isProvided());
    EXPECT_EQ(panel.header().label(), "top");
    EXPECT_TRUE(panel.header.isProvided());
    EXPECT_TRUE(panel.header().isProvided()) << "a change below a block marks the block provided";
    ASSERT_EQ(panel.sizes.size(), 2u);
    EXPECT_EQ(panel.sizes[1].getValue(), 5);
    EXPECT_TRUE(panel.isProvided());
    EXPECT_TRUE(mWarnings.empty());
}

TEST_F(InitParamTest, RefusedValueWarnsAndKeepsWhatWasRead)
{
    struct Case
    {
        std::initializer_list<const char*> path;
        std::optional<std::string> value;
    };
    const Case refused[] = {
        {{"nosuch"}, "1"},          // unknown name
        {{"width"}, "wide"},        // typed read fails
        {{"width", "deeper"}, "1"}, // a single value takes no further names
        {{"comment", "x"}, "1"},    // an ignored member takes nothing below its name
    };
    Panel panel;
    ASSERT_TRUE(read(panel, {"width"}, "7"));
    for (const Case& c : refused)
    {
        mWarnings.clear();
        EXPECT_FALSE(read(panel, c.path, c.value));
        ASSERT_EQ(mWarnings.size(), 1u);
        EXPECT_NE(mWarnings[0].find("Failed to parse parameter \"test["), std::string::npos) << mWarnings[0];
    }
    EXPECT_EQ(panel.width(), 7);

    mWarnings.clear();
    name_stack_t stack = stackOf({"nosuch"});
    EXPECT_FALSE(mParser.submit(panel, stack, "1", true));
    EXPECT_TRUE(mWarnings.empty()) << "a silent submit reports nothing";
}

TEST_F(InitParamTest, IgnoredAndBareElements)
{
    Panel panel;
    const Panel before = panel;
    EXPECT_TRUE(read(panel, {"comment"}, "anything"));
    EXPECT_TRUE(read(panel, {"comment"}, std::nullopt));
    EXPECT_FALSE(panel.isProvided()) << "an ignored value changes nothing";

    Bare bare;
    EXPECT_TRUE(read(bare, {}, std::nullopt)) << "a bare element asserts the block";
    EXPECT_FALSE(read(bare, {}, "5")) << "a value needs a member to take it";
}

TEST_F(InitParamTest, NamedValuesReadByNameOrNumber)
{
    const std::vector<std::string> expected = {"center", "left", "right"};
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto* names = ZyInitParam::TypeValues<EAlign>::getPossibleValues();
        ASSERT_NE(names, nullptr);
        EXPECT_EQ(*names, expected);
    }

    Panel panel;
    EXPECT_TRUE(read(panel, {"align"}, "center"));
    EXPECT_EQ(panel.align(), ALIGN_CENTER);
    EXPECT_EQ(panel.align.getValueName(), "center");
    EXPECT_TRUE(read(panel, {"align"}, "1")) << "an enumeration without a reader reads an integer";
    EXPECT_EQ(panel.align(), ALIGN_RIGHT);
    EXPECT_EQ(panel.align.getValueName(), "");
    EXPECT_EQ(ZyInitParam::TypeValues<EAlign>::calcValueName(ALIGN_RIGHT), "right");
    EXPECT_EQ(ZyInitParam::TypeValues<EAlign>::calcValueName(static_cast<EAlign>(9)), "");
}

TEST_F(InitParamTest, ListOfBlocksElementsFollowArrayEntries)
{
    Panel panel;
    name_stack_t stack = stackOf({"item", "", "label"});
    ASSERT_TRUE(mParser.submit(panel, stack, "a"));
    EXPECT_FALSE(stack[0].second);
    EXPECT_FALSE(stack[1].second);
    stack[2] = {"count", true};
    ASSERT_TRUE(mParser.submit(panel, stack, "3"));
    stack[1].second = true;
    stack[2] = {"label", true};
    ASSERT_TRUE(mParser.submit(panel, stack, "b"));

    ASSERT_EQ(panel.items.size(), 2u);
    EXPECT_EQ(panel.items[0].label(), "a");
    EXPECT_EQ(panel.items[0].count(), 3);
    EXPECT_EQ(panel.items[1].label(), "b");
    EXPECT_FALSE(panel.items[1].count.isProvided());

    stack[1].second = true;
    stack[2] = {"nosuch", true};
    EXPECT_FALSE(mParser.submit(panel, stack, "x", true));
    EXPECT_EQ(panel.items.size(), 2u) << "an element opened for a refused value is removed again";
}

TEST_F(InitParamTest, ValidationOfMandatoryMembers)
{
    Panel panel;
    EXPECT_FALSE(panel.validateBlock(false));
    EXPECT_TRUE(mWarnings.empty());
    EXPECT_FALSE(panel.validateBlock(true));
    ASSERT_EQ(mWarnings.size(), 1u);
    EXPECT_NE(mWarnings[0].find("Invalid param \"name\""), std::string::npos) << mWarnings[0];

    panel.name = "x";
    EXPECT_TRUE(panel.validateBlock());
    EXPECT_TRUE(panel.isValidated());

    Item bad;
    panel.items.add(bad);
    EXPECT_FALSE(panel.isValidated()) << "a change clears the cached result";
    EXPECT_TRUE(panel.validateBlock()) << "any amount of valid elements";

    Derived derived;
    derived.name = "d";
    EXPECT_TRUE(derived.validateBlock(false)) << "inherited members are validated";
    Derived missing;
    EXPECT_FALSE(missing.validateBlock(false));
}

TEST_F(InitParamTest, MultipleCountsValidElements)
{
    Item good;
    good.label = "ok";
    const Item bad;
    struct Case
    {
        int good;
        int bad;
        bool valid;
    };
    const Case cases[] = {{2, 2, true}, {4, 0, false}, {3, 0, true}, {0, 5, true}, {3, 1, true}};
    for (const Case& c : cases)
    {
        Limited limited;
        for (int i = 0; i < c.good; ++i)
            limited.few.add(good);
        for (int i = 0; i < c.bad; ++i)
            limited.few.add(bad);
        EXPECT_EQ(limited.validateBlock(false), c.valid) << c.good << " valid, " << c.bad << " invalid";
    }

    NeedsOne none;
    EXPECT_FALSE(none.validateBlock(false));
    none.some.add(1);
    EXPECT_TRUE(none.validateBlock(false));
}

TEST_F(InitParamTest, MergeFillsOrOverwrites)
{
    Panel source;
    source.name = "src";
    source.width = 10;
    source.sizes.add(1);
    Panel dest;
    dest.name = "dst";
    dest.sizes.add(2);

    Panel filled = dest;
    EXPECT_TRUE(filled.mergeBlock(Panel::getBlockDescriptor(), source, false));
    EXPECT_EQ(filled.name(), "dst") << "filling keeps provided values";
    EXPECT_EQ(filled.width(), 10) << "filling gives unprovided values the source's";
    EXPECT_TRUE(filled.width.isProvided());
    ASSERT_EQ(filled.sizes.size(), 2u);
    EXPECT_EQ(filled.sizes[0].getValue(), 1) << "source elements go underneath";
    EXPECT_EQ(filled.sizes[1].getValue(), 2);
    EXPECT_FALSE(filled.align.isProvided());

    Panel overwritten = dest;
    EXPECT_TRUE(overwritten.mergeBlock(Panel::getBlockDescriptor(), source, true));
    EXPECT_EQ(overwritten.name(), "src");
    EXPECT_EQ(overwritten.width(), 10);
    ASSERT_EQ(overwritten.sizes.size(), 2u);
    EXPECT_EQ(overwritten.sizes[0].getValue(), 2) << "source elements follow";
    EXPECT_EQ(overwritten.sizes[1].getValue(), 1);

    Panel empty;
    Panel unchanged = dest;
    EXPECT_FALSE(unchanged.mergeBlock(Panel::getBlockDescriptor(), empty, true)) << "nothing provided, nothing changed";
    EXPECT_EQ(unchanged.sizes.size(), 1u);
}

TEST_F(InitParamTest, MergeOfNestedBlocks)
{
    Panel source;
    source.header.label = "hs";
    Panel dest;
    dest.header.count = 5;
    ASSERT_TRUE(dest.mergeBlock(Panel::getBlockDescriptor(), source, true));
    EXPECT_EQ(dest.header().label(), "hs");
    EXPECT_EQ(dest.header().count(), 5) << "a plain block merges member by member";
}

TEST_F(InitParamTest, AtomicBlockMergesAsAWhole)
{
    Holder source;
    source.atomic.label = "new";

    Holder dest;
    dest.atomic.label = "old";
    dest.atomic.count = 9;
    ASSERT_TRUE(dest.mergeBlock(Holder::getBlockDescriptor(), source, true));
    EXPECT_EQ(dest.atomic().label(), "new");
    EXPECT_EQ(dest.atomic().count(), 0) << "no value of the old destination survives";
    EXPECT_FALSE(dest.atomic().count.isProvided());

    Holder under;
    under.atomic.label = "old";
    under.atomic.count = 9;
    under.mergeBlock(Holder::getBlockDescriptor(), source, false);
    EXPECT_EQ(under.atomic().label(), "old") << "filling leaves a provided, valid destination whole";
    EXPECT_EQ(under.atomic().count(), 9);

    Holder invalid;
    invalid.atomic.count = 4;
    invalid.mergeBlock(Holder::getBlockDescriptor(), source, false);
    EXPECT_EQ(invalid.atomic().label(), "new") << "an invalid destination is replaced whole";
    EXPECT_FALSE(invalid.atomic().count.isProvided());
}

TEST_F(InitParamTest, ChoiceBlockKeepsOneAlternative)
{
    Holder holder;
    EXPECT_TRUE(holder.shape.circle.isChosen()) << "the default value is the first instance, whose first alternative is current";
    const Shape fresh;
    EXPECT_EQ(fresh.getCurrentChoice(), nullptr) << "later instances start without a choice";
    holder.shape.circle = 3;
    EXPECT_TRUE(holder.shape.circle.isChosen());
    EXPECT_TRUE(holder.shape.circle.isProvided());
    holder.shape.square = "sq";
    EXPECT_TRUE(holder.shape.square.isChosen());
    EXPECT_FALSE(holder.shape.circle.isProvided()) << "the previous alternative is no longer provided";
    EXPECT_TRUE(holder.shape.isProvided()) << "the change reaches the enclosing parameter";
    EXPECT_TRUE(holder.isProvided()) << "and the block above it";

    Holder source;
    source.shape.circle = 8;
    ASSERT_TRUE(holder.mergeBlock(Holder::getBlockDescriptor(), source, true));
    EXPECT_TRUE(holder.shape.circle.isChosen());
    EXPECT_EQ(holder.shape.circle(), 8);
    EXPECT_FALSE(holder.shape.square.isProvided());

    Holder other;
    other.shape.square = "keep";
    Holder from;
    from.shape.circle = 1;
    EXPECT_FALSE(other.mergeBlock(Holder::getBlockDescriptor(), from, false)) << "filling keeps the given choice";
    EXPECT_TRUE(other.shape.square.isChosen());
    EXPECT_EQ(other.shape.square(), "keep");
}

TEST_F(InitParamTest, DerivedMemberHidesBaseNameButBothMerge)
{
    Derived derived;
    EXPECT_TRUE(read(derived, {"width"}, "narrow"));
    EXPECT_EQ(derived.width(), "narrow");
    EXPECT_FALSE(derived.Panel::width.isProvided());
    EXPECT_TRUE(read(derived, {"name"}, "n")) << "inherited names still read";

    Derived source;
    source.Panel::width = 33;
    source.width = "src";
    Derived dest;
    ASSERT_TRUE(dest.mergeBlock(Derived::getBlockDescriptor(), source, true));
    EXPECT_EQ(dest.Panel::width(), 33);
    EXPECT_EQ(dest.width(), "src");
}

TEST_F(InitParamTest, SynonymsAndUnnamedMembers)
{
    WithSynonym block;
    EXPECT_TRUE(read(block, {"h"}, "12"));
    EXPECT_EQ(block.height(), 12);
    EXPECT_TRUE(read(block, {"height"}, "13"));
    EXPECT_EQ(block.height(), 13);
    EXPECT_TRUE(read(block, {}, "loose")) << "an unnamed member takes a value without a name";
    EXPECT_EQ(block.text(), "loose");
}

TEST_F(InitParamTest, CopiesFindTheirOwnBlock)
{
    Panel original;
    original.name = "a";
    Panel copy = original;
    copy.width = 5;
    EXPECT_TRUE(copy.isProvided());
    EXPECT_FALSE(original.width.isProvided());
    EXPECT_EQ(original.width(), 100);
    EXPECT_EQ(copy.name(), "a");
    Panel& chained = copy.width(6);
    EXPECT_EQ(&chained, &copy) << "the call form returns the enclosing block";
}

namespace
{
struct Parent : ZyInitParam::Block<Parent>
{
    Optional<int> a{"a"};
};
struct Forgetful : Parent
{
    Optional<std::string> b{"b"};
};
} // namespace

TEST(InitParamDeathTest, MemberOfUndeclaredDerivedBlockIsFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            Forgetful f;
        },
        "Attempted to register param with block defined for parent class");
}
