// Reference counts and the counted pointers: who holds what, and when objects die.
#include "zypointer.h"
#include "zyrefcount.h"
#include "zythreadsaferefcount.h"

#include "zyerror.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace
{
int gLive = 0;
int gDeleted = 0;

class Counted : public ZyRefCount
{
public:
    explicit Counted(int value = 0) : mValue(value) { ++gLive; }
    Counted(const Counted& other) : ZyRefCount(other), mValue(other.mValue) { ++gLive; }
    Counted& operator=(const Counted& other)
    {
        ZyRefCount::operator=(other);
        mValue = other.mValue;
        return *this;
    }
    ~Counted() override
    {
        --gLive;
        ++gDeleted;
    }
    int mValue;
    ZyPointer<Counted> mInner; // an object that only this one references
};

class CountedTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gLive = 0;
        gDeleted = 0;
        ZyError::resetConfiguration();
        ZyError::addGenericRecorder([this](ZyError::ELevel, const std::string& line) { mLines.push_back(line); });
    }
    void TearDown() override
    {
        ZyError::resetConfiguration();
        EXPECT_EQ(gLive, 0) << "every counted object must be gone at the end";
    }
    std::vector<std::string> mLines;
};
} // namespace

TEST_F(CountedTest, CountFollowsHolders)
{
    Counted* object = new Counted(1);
    EXPECT_EQ(object->getNumRefs(), 0);
    {
        ZyPointer<Counted> a(object);
        ZyPointer<Counted> b = a;
        ZyConstPointer<Counted> c = a;
        EXPECT_EQ(object->getNumRefs(), 3);
        b = nullptr;
        EXPECT_EQ(object->getNumRefs(), 2);
        ZyPointer<Counted> moved(std::move(a));
        EXPECT_TRUE(a.isNull());
        EXPECT_EQ(object->getNumRefs(), 2);
        EXPECT_EQ(c->mValue, 1);
    }
    EXPECT_EQ(gDeleted, 1);
}

TEST_F(CountedTest, AssigningTheHeldObjectChangesNothing)
{
    struct Case
    {
        const char* name;
        void (*assign)(ZyPointer<Counted>& target, Counted* object);
    };
    const Case cases[] = {
        {"itself", [](ZyPointer<Counted>& p, Counted*) { p = *&p; }},
        {"raw pointer", [](ZyPointer<Counted>& p, Counted* o) { p = o; }},
        {"other pointer", [](ZyPointer<Counted>& p, Counted* o) { ZyPointer<Counted> q(o); p = q; }},
        {"moved pointer", [](ZyPointer<Counted>& p, Counted* o) { ZyPointer<Counted> q(o); p = std::move(q); }},
        {"moved itself", [](ZyPointer<Counted>& p, Counted*) { p = std::move(*&p); }},
    };
    for (const Case& c : cases)
    {
        Counted* object = new Counted();
        ZyPointer<Counted> held(object);
        c.assign(held, object);
        EXPECT_EQ(held.get(), object) << c.name;
        EXPECT_EQ(object->getNumRefs(), 1) << c.name;
        EXPECT_EQ(gDeleted, 0) << c.name;
        held = nullptr;
        EXPECT_EQ(gDeleted, 1) << c.name;
        gDeleted = 0;
    }
}

TEST_F(CountedTest, NewPointeeHeldOnlyByOldOneSurvives)
{
    ZyPointer<Counted> outer(new Counted(1));
    outer->mInner = new Counted(2);
    Counted* inner = outer->mInner.get();
    outer = inner; // the old pointee held the last reference to the new one
    EXPECT_EQ(gDeleted, 1);
    ASSERT_EQ(outer.get(), inner);
    EXPECT_EQ(outer->mValue, 2);
    EXPECT_EQ(inner->getNumRefs(), 1);

    // The same through a converted pointer of a const pointee.
    ZyConstPointer<Counted> constant(new Counted(3));
    const_cast<Counted*>(constant.get())->mInner = new Counted(4);
    ZyPointer<Counted> fourth = const_cast<Counted*>(constant.get())->mInner;
    fourth = nullptr;
    constant = const_cast<Counted*>(constant.get())->mInner;
    EXPECT_EQ(constant->mValue, 4);
}

namespace
{
// Takes and drops a pointer to itself while it is being deleted.
class SelfReferencing : public Counted
{
public:
    ~SelfReferencing() override
    {
        ZyPointer<SelfReferencing> self(this);
        EXPECT_EQ(getNumRefs(), DELETION_MARK + 1);
    }
};

ZyPointer<Counted>* gReassigned = nullptr;
// Assigns a new object to the pointer that is releasing it.
class Reassigning : public Counted
{
public:
    ~Reassigning() override { *gReassigned = new Counted(9); }
};
} // namespace

TEST_F(CountedTest, DestructorTakingAPointerToItselfDeletesOnce)
{
    ZyPointer<SelfReferencing> p(new SelfReferencing());
    p = nullptr;
    EXPECT_EQ(gDeleted, 1); // the sanitizer would catch a second deletion
}

TEST_F(CountedTest, DestructorAssigningToTheReleasingPointerIsUndone)
{
    ZyPointer<Counted> p(new Reassigning());
    gReassigned = &p;
    p.unref();
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(gDeleted, 2) << "the object assigned by the destructor is released too";
    ASSERT_EQ(mLines.size(), 1u);
    EXPECT_NE(mLines[0].find("WARNING"), std::string::npos);
    EXPECT_NE(mLines[0].find(" : Unreference did assignment to non-NULL because of destructor"), std::string::npos);
}

TEST_F(CountedTest, CopiesStartUnreferenced)
{
    ZyPointer<Counted> original(new Counted(5));
    Counted copy(*original);
    EXPECT_EQ(copy.getNumRefs(), 0);
    ZyPointer<Counted> target(new Counted(6));
    ZyPointer<Counted> second = target;
    *target = *original;
    EXPECT_EQ(target->getNumRefs(), 2) << "assignment keeps the target's own count";
    EXPECT_EQ(target->mValue, 5);
}

TEST_F(CountedTest, MakeUniqueCopiesOnlySharedObjects)
{
    ZyCopyOnWritePointer<Counted> alone(new Counted(1));
    Counted* before = alone.get();
    alone.makeUnique();
    EXPECT_EQ(alone.get(), before);
    EXPECT_EQ(gLive, 1);

    ZyPointer<Counted> other = alone;
    alone.makeUnique();
    ASSERT_NE(alone.get(), before);
    EXPECT_EQ(alone->mValue, 1);
    EXPECT_EQ(alone->getNumRefs(), 1);
    EXPECT_EQ(other->getNumRefs(), 1);
    EXPECT_EQ(gLive, 2);

    ZyCopyOnWritePointer<Counted> empty;
    empty.makeUnique();
    EXPECT_TRUE(empty.isNull());
}

TEST_F(CountedTest, PointersOrderByAddress)
{
    std::vector<ZyPointer<Counted>> objects;
    for (int i = 0; i < 4; ++i)
        objects.emplace_back(new Counted(i));
    std::set<ZyPointer<Counted>> keys(objects.begin(), objects.end());
    keys.insert(objects[2]);
    EXPECT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys.count(objects[3]), 1u);
    EXPECT_TRUE(objects[0] == ZyConstPointer<Counted>(objects[0]));
    EXPECT_FALSE(objects[0] == objects[1]);
    EXPECT_TRUE(ZyPointer<Counted>() == nullptr);
}

TEST(CountedDeathTest, DeletingAReferencedObjectIsFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            Counted* object = new Counted();
            object->ref();
            delete object;
        },
        "deleting non-zero reference");
}

namespace
{
std::atomic<int> gSharedDeleted{0};
struct SharedAcrossThreads : ZyThreadSafeRefCount
{
    ~SharedAcrossThreads() override { ++gSharedDeleted; }
    int mValue = 3;
};
} // namespace

TEST(ThreadSafePointerTest, CopiesOnManyThreadsDeleteOnce)
{
    ZyPointer<SharedAcrossThreads> origin(new SharedAcrossThreads());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([held = origin] {
            for (int i = 0; i < 1000; ++i)
            {
                ZyPointer<SharedAcrossThreads> copy = held;
                ZyConstPointer<SharedAcrossThreads> constant = copy;
                EXPECT_EQ(constant->mValue, 3);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(origin->getNumRefs(), 1);
    origin = nullptr;
    EXPECT_EQ(gSharedDeleted, 1);
}
