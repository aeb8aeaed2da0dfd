// Deferred deletion: dead objects go at the next update, in the order in which they died.
#include "zymortician.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> gDeleted;

class Mortal : public ZyMortician
{
public:
    explicit Mortal(std::string name, Mortal* child = nullptr) : mName(std::move(name)), mChild(child) {}
    ~Mortal() override
    {
        gDeleted.push_back(mName);
        if (mChild)
            mChild->die(); // a dying parent kills its child during the update
    }
    std::string mName;
    Mortal* mChild;
};

class MorticianTest : public testing::Test
{
protected:
    void SetUp() override { gDeleted.clear(); }
    void TearDown() override
    {
        ZyMortician::setZealous(false);
        ZyMortician::updateClass();
    }
};
} // namespace

TEST_F(MorticianTest, DeadObjectsGoAtUpdateInOrderOfDeath)
{
    Mortal* child = new Mortal("child");
    Mortal* parent = new Mortal("parent", child);
    Mortal* other = new Mortal("other");
    other->die();
    parent->die();
    parent->die(); // queued once
    EXPECT_TRUE(parent->isDead());
    EXPECT_FALSE(child->isDead());
    EXPECT_EQ(ZyMortician::graveyard().size(), 2u);
    EXPECT_TRUE(gDeleted.empty());

    ZyMortician::updateClass();
    EXPECT_EQ(gDeleted, (std::vector<std::string>{"other", "parent", "child"}));
    EXPECT_TRUE(ZyMortician::graveyard().empty());
}

TEST_F(MorticianTest, DirectDeletionLeavesTheGraveyard)
{
    Mortal* first = new Mortal("first");
    Mortal* second = new Mortal("second");
    first->die();
    second->die();
    delete first;
    EXPECT_EQ(ZyMortician::graveyard().size(), 1u);
    ZyMortician::updateClass();
    EXPECT_EQ(gDeleted, (std::vector<std::string>{"first", "second"}));
}

TEST_F(MorticianTest, ZealousModeDeletesAtOnce)
{
    ZyMortician::setZealous(true);
    Mortal* now = new Mortal("now");
    now->die();
    EXPECT_EQ(gDeleted, (std::vector<std::string>{"now"}));
    EXPECT_TRUE(ZyMortician::graveyard().empty());
}
