// Topological sorting of named nodes with after/before constraints.
#include "zydependencies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
typedef ZyDependencies<std::string, float> Deps;
typedef std::vector<std::string> Names;

Names sortedKeys(Deps& deps)
{
    Names keys;
    for (const auto& [key, value] : deps.sort())
        keys.push_back(key);
    return keys;
}

struct Node
{
    std::string key;
    Names after;
    Names before;
};
} // namespace

TEST(DependenciesTest, SortMeetsConstraints)
{
    struct Case
    {
        const char* name;
        std::vector<Node> nodes;
        Names expected;
    };
    const Case cases[] = {
        {"no nodes", {}, {}},
        {"no constraints: descending keys", {{"a", {}, {}}, {"c", {}, {}}, {"b", {}, {}}}, {"c", "b", "a"}},
        {"after", {{"a", {"b"}, {}}, {"b", {}, {}}}, {"b", "a"}},
        {"before", {{"b", {}, {"a"}}, {"a", {}, {}}, {"c", {}, {}}}, {"c", "b", "a"}},
        {"chain", {{"x", {"y"}, {}}, {"y", {"z"}, {}}, {"z", {}, {}}}, {"z", "y", "x"}},
        {"name without node orders around it", {{"a", {"ghost"}, {}}, {"b", {}, {"ghost"}}}, {"b", "a"}},
        {"duplicates collapse", {{"a", {"b", "b"}, {}}, {"b", {}, {"a", "a"}}}, {"b", "a"}},
    };
    for (const Case& c : cases)
    {
        Deps deps;
        for (const Node& node : c.nodes)
            deps.add(node.key, 0.f, node.after, node.before);
        EXPECT_EQ(sortedKeys(deps), c.expected) << c.name;
    }
}

TEST(DependenciesTest, OrderIsCachedUntilNodesChange)
{
    Deps deps;
    deps.add("a", 1.f);
    deps.add("b", 2.f, {"a"});
    auto first = deps.sort();
    auto again = deps.sort();
    EXPECT_EQ(first.begin(), again.begin()) << "an unchanged set returns the cached order";

    // Same constraints: value and cache stay.
    EXPECT_EQ(deps.add("b", 9.f, {"a", "a"}), 2.f);
    EXPECT_EQ(deps.sort().begin(), first.begin());

    // New constraints replace both sets and reorder.
    deps.add("b", 9.f, {}, {"a"});
    EXPECT_EQ(sortedKeys(deps), (Names{"b", "a"}));
    float sum = 0;
    for (const auto& [key, value] : deps.sort())
        sum += value;
    EXPECT_EQ(sum, 3.f) << "the stored values stay the first ones";

    EXPECT_TRUE(deps.remove("b"));
    EXPECT_FALSE(deps.remove("b"));
    EXPECT_EQ(sortedKeys(deps), (Names{"a"}));
    deps.remove("a");
    EXPECT_TRUE(deps.sort().empty());
}

TEST(DependenciesTest, CycleThrowsWithDescription)
{
    Deps deps;
    deps.add("a", 0.f, {}, {"b"});
    deps.add("b", 0.f, {}, {"a"});
    deps.add("c", 0.f);
    try
    {
        deps.sort();
        FAIL() << "a cycle must throw";
    }
    catch (const ZyDependenciesBase::Cycle& cycle)
    {
        EXPECT_EQ(std::string(cycle.what()),
                  "ZyDependencies cycle: The graph must be a DAG.\na -> before (b)\nb -> before (a)");
    }
    // The nodes stay: removing the newcomer lets the sort go on.
    deps.remove("b");
    EXPECT_EQ(sortedKeys(deps), (Names{"c", "a"}));
}

TEST(DependenciesTest, DescribeListsConstraints)
{
    Deps deps;
    deps.add("b", 0.f, {"a"}, {"d", "c"});
    deps.add("e", 0.f);
    deps.add("f", 0.f, {"e", "b"});
    EXPECT_EQ(deps.describe(false), "after (a) -> b -> before (c, d)\nafter (b, e) -> f");
    EXPECT_EQ(deps.describe(true), "after (a) -> b -> before (c, d)\ne\nafter (b, e) -> f");
    EXPECT_EQ(Deps().describe(true), "");
}

TEST(DependenciesTest, PointerKeysWithoutValues)
{
    int x = 0, y = 0;
    ZyDependencies<int*> deps;
    deps.add(&x, {}, {}, {&y});
    deps.add(&y);
    std::vector<int*> order;
    for (const auto& [key, value] : deps.sort())
        order.push_back(key);
    EXPECT_EQ(order, (std::vector<int*>{&x, &y}));
}
