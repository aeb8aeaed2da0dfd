// Weak handles: they read their object while it lives and turn empty when it dies.
#include "zyhandle.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
class Widget : public ZyHandleProvider<Widget>
{
public:
    virtual ~Widget() = default;
    int mId = 0;
};

class Button : public Widget
{
public:
    int mClicks = 0;
};
} // namespace

TEST(HandleTest, HandleEmptiesWhenItsObjectDies)
{
    auto widget = std::make_unique<Widget>();
    widget->mId = 7;
    ZyHandle<Widget> first = widget->getDerivedHandle();
    ZyHandle<Widget> second = widget->getDerivedHandle();
    ASSERT_EQ(first.get(), widget.get());
    EXPECT_FALSE(first.isDead());
    EXPECT_EQ(first.get()->mId, 7);
    EXPECT_TRUE(first == second) << "handles of one binding are equivalent keys";

    widget.reset();
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_TRUE(first.isDead());
    EXPECT_TRUE(second.isDead());
}

TEST(HandleTest, DefaultHandlesAreAlwaysEmpty)
{
    ZyHandle<Widget> none;
    EXPECT_TRUE(none.isDead());
    EXPECT_EQ(none.get(), nullptr);
    ZyHandle<Widget> other;
    EXPECT_TRUE(none == other) << "default handles share one empty tombstone";

    // A provider that never handed out a handle leaves the shared tombstone empty when it dies.
    { Widget unbound; }
    EXPECT_TRUE(ZyHandle<Widget>().isDead());
}

TEST(HandleTest, DerivedHandlesShareTheTombstone)
{
    auto button = std::make_unique<Button>();
    ZyHandle<Button> asButton = button->getDerivedHandle<Button>();
    ZyHandle<Widget> asWidget = button->getDerivedHandle<Widget>();
    ZyHandle<Widget> converted = asButton;
    ASSERT_EQ(asButton.get(), button.get());
    asButton.get()->mClicks = 3;
    EXPECT_EQ(button->mClicks, 3);
    EXPECT_TRUE(asWidget == converted);
    button.reset();
    EXPECT_TRUE(asButton.isDead());
    EXPECT_TRUE(converted.isDead());
}

TEST(HandleTest, HandlesAreKeysOfOrderedMaps)
{
    Widget a, b;
    std::map<ZyHandle<Widget>, int> byHandle;
    byHandle[a.getDerivedHandle()] = 1;
    byHandle[b.getDerivedHandle()] = 2;
    byHandle[a.getDerivedHandle()] = 3;
    ASSERT_EQ(byHandle.size(), 2u);
    EXPECT_EQ(byHandle[a.getDerivedHandle()], 3);
    EXPECT_EQ(byHandle[b.getDerivedHandle()], 2);
}

TEST(HandleTest, RebindingEmptiesEarlierHandles)
{
    Widget a, b;
    ZyRootHandle<Widget> root;
    root.bind(&a);
    ZyHandle<Widget> toA = root.handle();
    root.bind(&a);
    EXPECT_TRUE(toA == root.handle()) << "binding the same object again keeps the tombstone";
    root.bind(&b);
    EXPECT_TRUE(toA.isDead());
    EXPECT_EQ(root.handle().get(), &b);
}

TEST(HandleTest, CopiedProviderStartsWithoutHandles)
{
    Widget original;
    ZyHandle<Widget> toOriginal = original.getDerivedHandle();
    Widget copy(original);
    EXPECT_EQ(copy.getDerivedHandle().get(), &copy);
    EXPECT_EQ(toOriginal.get(), &original);
}
