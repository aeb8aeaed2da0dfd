// Writing parameter blocks out under predicate rules, and the predicate arithmetic itself.
#include "zyinitparam.h"
#include "zyinitparam_testparser.h"

#include "zypredicate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using ZyInitParam::name_stack_t;
using ZyInitParam::predicate_rule_t;

namespace
{
enum EMode : int
{
    MODE_OFF = 0,
    MODE_ON = 1
};
} // namespace

template <> struct ZyInitParam::TypeValues<EMode> : ZyInitParam::TypeValuesHelper<EMode>
{
    static void declareValues()
    {
        declare("off", MODE_OFF);
        declare("on", MODE_ON);
    }
};

namespace
{
struct Rgb
{
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb&) const = default;
};
} // namespace

/// A colour described by its components.
template <>
class ZyInitParam::ParamValue<Rgb, ZyInitParam::NOT_BLOCK>
    : public ZyInitParam::CustomParamValue<ZyInitParam::ParamValue<Rgb>, Rgb>
{
public:
    Optional<int> red{"red"};
    Optional<int> green{"green"};
    Optional<int> blue{"blue"};

    ParamValue(const Rgb& value = Rgb()) : CustomParamValue(value) {}

    void updateValueFromBlock() { updateValue(Rgb{red(), green(), blue()}); }
    void updateBlockFromValue(bool make_block_authoritative)
    {
        red.set(mValue.r, make_block_authoritative);
        green.set(mValue.g, make_block_authoritative);
        blue.set(mValue.b, make_block_authoritative);
    }
};

namespace
{
struct Entry : ZyInitParam::Block<Entry>
{
    Optional<std::string> label{"label"};
    Optional<int> count{"count"};
};

struct Form : ZyInitParam::Block<Form>
{
    Optional<std::string> title{"title", "untitled"};
    Optional<int> width{"width", 100};
    Optional<EMode> mode{"mode", MODE_OFF};
    Optional<Entry> header{"header"};
    Multiple<int> sizes{"size"};
    Multiple<Entry> entries{"entry"};
    Optional<std::string> loose{"loose"};
    Optional<Rgb> colour{"colour"};
    Optional<std::function<void()>> callback{"callback"};
    Form() { addSynonym(loose, ""); }
};

std::vector<std::string> written(const ZyInitParam::BaseBlock& block, predicate_rule_t rule,
                                 const ZyInitParam::BaseBlock* diff = nullptr, bool* result = nullptr)
{
    ZyTestParamParser parser;
    name_stack_t stack;
    const bool any = block.serializeBlock(parser, stack, rule, diff);
    if (result)
        *result = any;
    EXPECT_TRUE(stack.empty()) << "writing leaves the name stack as it found it";
    std::sort(parser.mWritten.begin(), parser.mWritten.end());
    return parser.mWritten;
}

typedef std::vector<std::string> Lines;

const predicate_rule_t withEmpty = predicate_rule_t(ZyInitParam::default_parse_rules()).makeIndifferent(ZyInitParam::SP_EMPTY);
} // namespace

TEST(PredicateTest, SettingPredicatesNarrowsCombinations)
{
    struct Case
    {
        std::uint32_t start;
        int predicate;
        bool value;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 0, true, 0xAAAAAAAA},
        {0xFFFFFFFF, 0, false, 0x55555555},
        {0xFFFFFFFF, 4, true, 0xFFFF0000},
        {0xFFFFFFFF, 4, false, 0x0000FFFF},
        {0xAAAAAAAA, 4, false, 0x0000AAAA},
        {0xAAAAAAAA, 0, true, 0xAAAAAAAA}, // already known: unchanged
        {0x00000001, 0, true, 0x00000002}, // the one combination moves to the one with e set
        {0x00000002, 1, true, 0x00000008},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZyPredicate::setPredicate(c.start, c.predicate, c.value), c.expected)
            << std::hex << c.start << " predicate " << c.predicate << " = " << c.value;
}

TEST(PredicateTest, RulesAndTheirChecks)
{
    using ZyInitParam::SP_EMPTY;
    using ZyInitParam::SP_PROVIDED;
    typedef ZyInitParam::predicate_value_t Value;
    EXPECT_EQ(ZyInitParam::default_parse_rules().getFlags(), 0x0000AAAAu);
    EXPECT_EQ(withEmpty.getFlags(), 0xAAAAAAAAu);
    EXPECT_EQ((!predicate_rule_t(SP_EMPTY)).getFlags(), 0x0000FFFFu);
    EXPECT_EQ((predicate_rule_t(SP_EMPTY) || predicate_rule_t(SP_PROVIDED)).getFlags(), 0xFFFFAAAAu);

    struct Case
    {
        Value value;
        bool admitted;
    };
    Value providedEmpty(SP_PROVIDED);
    providedEmpty.set(SP_EMPTY, true);
    Value providedFull(SP_PROVIDED);
    providedFull.set(SP_EMPTY, false);
    const Case cases[] = {
        {Value(), true},                     // nothing known
        {Value(SP_PROVIDED, true), true},
        {Value(SP_PROVIDED, false), false},
        {providedEmpty, false},
        {providedFull, true},
        {Value(SP_EMPTY, true), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ZyInitParam::default_parse_rules().check(cases[i].value), cases[i].admitted) << "case " << i;
}

TEST(InitParamSerializeTest, DefaultRulesWriteOnlyProvidedValues)
{
    Form form;
    bool any = true;
    EXPECT_EQ(written(form, ZyInitParam::default_parse_rules(), nullptr, &any), Lines());
    EXPECT_FALSE(any);

    form.width = 7;
    form.mode = MODE_ON;
    form.sizes.add(1);
    form.sizes.add(2);
    form.header.label = "h";
    EXPECT_EQ(written(form, ZyInitParam::default_parse_rules(), nullptr, &any),
              (Lines{"header/label=h", "mode=on", "size/+=1", "size/+=2", "width=7"}));
    EXPECT_TRUE(any);
}

TEST(InitParamSerializeTest, ComparisonBlockLeavesOutEqualValues)
{
    Form defaults;
    Form form;
    form.width = 100;
    form.title = "changed";
    EXPECT_EQ(written(form, ZyInitParam::default_parse_rules(), &defaults), (Lines{"title=changed"}));

    ZyTestParamParser reader;
    name_stack_t stack = {{"mode", true}};
    Form byName;
    ASSERT_TRUE(reader.submit(byName, stack, "on"));
    Form sameName = byName;
    EXPECT_EQ(written(byName, ZyInitParam::default_parse_rules(), &sameName), Lines())
        << "a value read by the name the comparison also carries";
    EXPECT_EQ(written(byName, ZyInitParam::default_parse_rules(), &defaults), (Lines{"mode=on"}));

    form.callback = [] {};
    EXPECT_EQ(written(form, ZyInitParam::default_parse_rules(), &defaults), (Lines{"title=changed"}))
        << "callbacks are never written against a comparison";
}

TEST(InitParamSerializeTest, ListsOfBlocks)
{
    Form form;
    Entry first;
    first.label = "a";
    form.entries.add(first);
    form.entries.add(Entry());
    bool any = false;
    EXPECT_EQ(written(form, ZyInitParam::default_parse_rules(), nullptr, &any), (Lines{"entry/+/label=a"}));
    EXPECT_TRUE(any) << "an earlier element wrote something";

    Form none;
    none.entries.add(Entry());
    EXPECT_EQ(written(none, ZyInitParam::default_parse_rules()), Lines());
    EXPECT_EQ(written(none, withEmpty), (Lines{"entry="})) << "an empty list element under a rule that admits it";
}

TEST(InitParamSerializeTest, ProvidedBlockThatWritesNothing)
{
    Form defaults;
    defaults.header.label = "same";
    Form form;
    form.header.label = "same";
    EXPECT_EQ(written(form, ZyInitParam::default_parse_rules(), &defaults), Lines());
    EXPECT_EQ(written(form, withEmpty, &defaults), (Lines{"header="}));
}

TEST(InitParamSerializeTest, MemberKnownByNameAndUnnamedIsWrittenOnce)
{
    Form form;
    form.loose = "x";
    EXPECT_EQ(written(form, ZyInitParam::default_parse_rules()), (Lines{"=x"}));
}

TEST(InitParamSerializeTest, CustomValueKeepsValueAndComponentsInStep)
{
    Form form;
    ZyTestParamParser reader;
    name_stack_t stack = {{"colour", true}, {"green", true}};
    ASSERT_TRUE(reader.submit(form, stack, "5"));
    EXPECT_EQ(form.colour.getValueAge(), ZyInitParam::ParamValue<Rgb>::VALUE_NEEDS_UPDATE);
    EXPECT_EQ(form.colour(), (Rgb{0, 5, 0})) << "the value follows its components";
    EXPECT_EQ(written(form, ZyInitParam::default_parse_rules()), (Lines{"colour/green=5"}));

    Form direct;
    direct.colour.set(Rgb{1, 2, 3});
    EXPECT_EQ(written(direct, ZyInitParam::default_parse_rules()),
              (Lines{"colour/blue=3", "colour/green=2", "colour/red=1"}))
        << "a value set directly is written through its components";
    Form same;
    same.colour.set(Rgb{1, 2, 3});
    EXPECT_EQ(written(direct, ZyInitParam::default_parse_rules(), &same), Lines());

    Form merged;
    merged.colour.green = 9;
    ASSERT_TRUE(merged.mergeBlock(Form::getBlockDescriptor(), direct, true));
    EXPECT_EQ(merged.colour(), (Rgb{1, 2, 3})) << "a source value set directly wins whole";

    Form filled;
    filled.colour.set(Rgb{7, 7, 7});
    filled.mergeBlock(Form::getBlockDescriptor(), form, false);
    EXPECT_EQ(filled.colour(), (Rgb{7, 7, 7})) << "filling keeps a value set directly";
}

namespace
{
std::vector<std::string> sInspected;

std::string describe(const name_stack_t& stack, std::int32_t min_count, std::int32_t max_count)
{
    std::string text;
    for (const auto& entry : stack)
        text += "/" + (entry.first.empty() ? std::string("[]") : entry.first);
    return text + " " + std::to_string(min_count) + ".." + std::to_string(max_count);
}

struct InspectingParser : ZyTestParamParser
{
    InspectingParser()
    {
        registerInspectFunc<int>([](name_stack_t& stack, std::int32_t min_count, std::int32_t max_count,
                                    const ZyInitParam::possible_values_t*) {
            sInspected.push_back(describe(stack, min_count, max_count) + " int");
        });
        registerInspectFunc<std::string>([](name_stack_t& stack, std::int32_t min_count, std::int32_t max_count,
                                            const ZyInitParam::possible_values_t* possible) {
            std::string names;
            for (const std::string& name : possible ? *possible : ZyInitParam::possible_values_t())
                names += " " + name;
            sInspected.push_back(describe(stack, min_count, max_count) + " string" + names);
        });
    }
};

struct Described : ZyInitParam::Block<Described>
{
    Mandatory<int> size{"size"};
    Optional<EMode> mode{"mode"};
    Multiple<Entry, AtMost<4>> entries{"entry"};
    Optional<std::string> text{"text"};
    Described() { addSynonym(text, ""); }
};
} // namespace

TEST(InitParamSerializeTest, InspectionDescribesEveryParameter)
{
    sInspected.clear();
    InspectingParser parser;
    Described described;
    EXPECT_TRUE(described.inspectBlock(parser));
    std::sort(sInspected.begin(), sInspected.end());
    EXPECT_EQ(sInspected, (Lines{
                              "/[] 0..1 string",
                              "/entry/count 0..1 int",
                              "/entry/label 0..1 string",
                              "/mode 0..1 string off on",
                              "/size 1..1 int",
                              "/text 0..1 string",
                          }));
}
