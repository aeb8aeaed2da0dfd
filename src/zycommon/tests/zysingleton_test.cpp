// Singletons: lazy construction, dependency capture, circularity, failures, cross-thread
// requests, ordered deletion.
#include "zysingleton.h"

#include "zyerror.h"
#include "zyeventtimer.h"
#include "zymutex.h"
#include "zymainthreadtask.h"
#include "zysafehandle.h"
#include "zyrefcount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace singletontest
{
std::vector<std::string> gEvents; // constructions, hooks and deletions, in order

class SingletonTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gEvents.clear();
        ASSERT_TRUE(on_main_thread()) << "the test's thread is the main thread";
        ZyMainThreadTask::initClass(); // as the foundation library's start does
        ZyError::resetConfiguration();
        ZyError::setDefaultLevel(ZyError::LEVEL_DEBUG);
        ZyError::addGenericRecorder([this](ZyError::ELevel level, const std::string& line) {
            std::lock_guard<std::mutex> lock(mMutex);
            mLines.push_back(line);
        });
    }
    void TearDown() override
    {
        ZySingletonBase::deleteAll();
        ZyMainThreadTask::cleanupClass();
        ZyError::resetConfiguration();
    }
    /// The number of captured lines containing `text` (and `also`).
    int count(const std::string& text, const std::string& also = "")
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return int(std::count_if(mLines.begin(), mLines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos && line.find(also) != std::string::npos;
        }));
    }
    std::mutex mMutex;
    std::vector<std::string> mLines;
};

// A plain singleton that notes its life.
class Plain : public ZySingleton<Plain>
{
    ZY_SINGLETON(Plain);
    void initSingleton() override
    {
        sExistsDuringInit = instanceExists();
        gEvents.push_back("init Plain");
    }
    void cleanupSingleton() override { gEvents.push_back("cleanup Plain"); }

public:
    ~Plain() override { gEvents.push_back("delete Plain"); }
    static inline bool sExistsDuringInit = true;
};
Plain::Plain() { gEvents.push_back("construct Plain"); }

// B is needed by A's constructor.
class B : public ZySingleton<B>
{
    ZY_SINGLETON_EMPTY_CTOR(B);
    void cleanupSingleton() override { gEvents.push_back("cleanup B"); }

public:
    ~B() override { gEvents.push_back("delete B"); }
};
class A : public ZySingleton<A>
{
    ZY_SINGLETON(A);
    void cleanupSingleton() override { gEvents.push_back("cleanup A"); }

public:
    ~A() override { gEvents.push_back("delete A"); }
};
A::A() { B::getInstance(); }

// Re-created after deletion, the needed one comes to need its former dependent.
class Needed : public ZySingleton<Needed>
{
    ZY_SINGLETON(Needed);

public:
    ~Needed() override { gEvents.push_back("delete Needed"); }
    static inline bool sAskUser = false;
};
class User : public ZySingleton<User>
{
    ZY_SINGLETON(User);

public:
    ~User() override { gEvents.push_back("delete User"); }
};
User::User() { Needed::getInstance(); }
Needed::Needed()
{
    if (sAskUser)
        User::getInstance();
}

// Asks for itself from its own constructor.
class SelfInCtor : public ZySingleton<SelfInCtor>
{
    ZY_SINGLETON(SelfInCtor);
};
SelfInCtor::SelfInCtor() { getInstance(); }

// Asks for itself from its own initialisation.
class SelfInInit : public ZySingleton<SelfInInit>
{
    ZY_SINGLETON_EMPTY_CTOR(SelfInInit);
    void initSingleton() override { sSeen = getInstance(); }

public:
    static inline SelfInInit* sSeen = nullptr;
};

// Two singletons whose initialisations ask for each other.
class CircleB;
class CircleA : public ZySingleton<CircleA>
{
    ZY_SINGLETON_EMPTY_CTOR(CircleA);
    void initSingleton() override;
};
class CircleB : public ZySingleton<CircleB>
{
    ZY_SINGLETON_EMPTY_CTOR(CircleB);
    void initSingleton() override { sSawA = CircleA::getInstance(); }

public:
    static inline CircleA* sSawA = nullptr;
};
void CircleA::initSingleton() { CircleB::getInstance(); }

// The constructor fails on its first attempt.
class FailingCtor : public ZySingleton<FailingCtor>
{
    ZY_SINGLETON(FailingCtor);

public:
    static inline int sAttempts = 0;
};
FailingCtor::FailingCtor()
{
    B::getInstance(); // pushed on the stack before the failure
    if (++sAttempts == 1)
        throw std::runtime_error("no disk");
}

// The initialisation fails.
class FailingInit : public ZySingleton<FailingInit>
{
    ZY_SINGLETON_EMPTY_CTOR(FailingInit);
    void initSingleton() override { throw std::runtime_error("bad init"); }
    void cleanupSingleton() override { gEvents.push_back("cleanup FailingInit"); }

public:
    ~FailingInit() override { gEvents.push_back("delete FailingInit"); }
};

// Cleanup throws.
class FailingCleanup : public ZySingleton<FailingCleanup>
{
    ZY_SINGLETON(FailingCleanup);
    void cleanupSingleton() override { throw std::runtime_error("cleanup broke"); }

public:
    ~FailingCleanup() override { gEvents.push_back("delete FailingCleanup"); }
};
FailingCleanup::FailingCleanup() { A::getInstance(); }

// Made for a worker thread.
class Shared : public ZySingleton<Shared>
{
    ZY_SINGLETON(Shared);

public:
    std::thread::id mBuiltOn;
    static inline std::atomic<int> sConstructions{0};
};
Shared::Shared() : mBuiltOn(std::this_thread::get_id()) { ++sConstructions; }

class Configured : public ZyParamSingleton<Configured>
{
    ZY_PARAM_SINGLETON(Configured);
    Configured(std::string name, int size) : mName(std::move(name)), mSize(size), mBuiltOn(std::this_thread::get_id()) {}

public:
    std::string mName;
    int mSize;
    std::thread::id mBuiltOn;
};

class Unconfigured : public ZyParamSingleton<Unconfigured>
{
    ZY_PARAM_SINGLETON(Unconfigured);
    explicit Unconfigured(int) {}
};

/// Runs `work` on a new thread while the main thread pumps the event timers.
template <typename WORK> void onWorker(WORK work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done)
    {
        ZyEventTimer::updateClass();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
}
} // namespace singletontest

using namespace singletontest;

TEST_F(SingletonTest, LifeCycleOfOneSingleton)
{
    EXPECT_FALSE(Plain::instanceExists());
    Plain* first = Plain::getInstance();
    EXPECT_EQ(Plain::getInstance(), first);
    EXPECT_FALSE(Plain::sExistsDuringInit) << "not existing while still initialising";
    EXPECT_TRUE(Plain::instanceExists());
    EXPECT_FALSE(Plain::wasDeleted());

    Plain::deleteSingleton();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"construct Plain", "init Plain", "cleanup Plain", "delete Plain"}));
    EXPECT_TRUE(Plain::wasDeleted());
    EXPECT_FALSE(Plain::instanceExists());

    Plain::getInstance();
    EXPECT_EQ(count("Trying to access deleted singleton singletontest::Plain -- creating new instance", " WARNING "), 1);
    EXPECT_FALSE(Plain::wasDeleted());
}

TEST_F(SingletonTest, ConstructorDependencyOrdersDeletion)
{
    A::getInstance();
    EXPECT_EQ(count("singletontest::A depends on singletontest::B"), 1);
    EXPECT_EQ(count("Pushing singletontest::B; singletontest::A"), 1);
    EXPECT_EQ(count("Popping singletontest::B; singletontest::A"), 1);
    std::vector<std::string> order;
    for (ZySingletonBase* singleton : ZySingletonBase::dep_sort())
        order.push_back(ZySingletonBase::classname(singleton));
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order, (std::vector<std::string>{"singletontest::A", "singletontest::B", "ZySingletonBase::MasterList"}));

    ZySingletonBase::deleteAll();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"cleanup A", "delete A", "cleanup B", "delete B"}));
    EXPECT_TRUE(A::wasDeleted());
    EXPECT_TRUE(B::wasDeleted());
}

TEST_F(SingletonTest, RecreatedSingletonDependsOnItsFormerDependent)
{
    User::getInstance();
    Needed::deleteSingleton();
    Needed::sAskUser = true;
    Needed::getInstance();
    gEvents.clear();
    ZySingletonBase::deleteAll();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"delete Needed", "delete User"}));
    EXPECT_EQ(count("cycle"), 0);
}

TEST_F(SingletonTest, SelfRequestFromInitialisationIsHandedOut)
{
    SelfInInit* instance = SelfInInit::getInstance();
    EXPECT_EQ(SelfInInit::sSeen, instance);
    const std::string circularity = "ZySingleton circularity: singletontest::SelfInInit -> singletontest::SelfInInit";
    EXPECT_EQ(count(circularity, " DEBUG #ZySingleton# "), 1) << "reaching itself is no warning";
    EXPECT_EQ(count("depends on"), 0);
}

TEST_F(SingletonTest, MutualInitialisationWarnsAndRecordsOneDirection)
{
    CircleA* a = CircleA::getInstance();
    EXPECT_EQ(CircleB::sSawA, a) << "B receives A while A is still initialising";
    EXPECT_EQ(count("ZySingleton circularity: singletontest::CircleA -> singletontest::CircleB -> singletontest::CircleA",
                    " WARNING #ZySingleton# "),
              1);
    EXPECT_EQ(count("circularity"), 1);
    EXPECT_EQ(count("singletontest::CircleA depends on singletontest::CircleB"), 1);
    EXPECT_EQ(count("singletontest::CircleB depends on"), 0);
}

TEST_F(SingletonTest, FailedConstructionLeavesTheStackAndRetries)
{
    EXPECT_THROW(FailingCtor::getInstance(), std::runtime_error);
    EXPECT_TRUE(FailingCtor::wasDeleted());
    EXPECT_EQ(count("Error constructing singletontest::FailingCtor: no disk"), 1);
    // The stack is back to empty: a later request from ordinary code records no dependency.
    Plain::getInstance();
    EXPECT_EQ(count("depends on singletontest::Plain"), 0);

    FailingCtor* second = FailingCtor::getInstance();
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(count("Trying to access deleted singleton singletontest::FailingCtor -- creating new instance"), 1);
    EXPECT_TRUE(FailingCtor::instanceExists());
}

TEST_F(SingletonTest, FailedInitialisationCleansUpBeforeThrowing)
{
    EXPECT_THROW(FailingInit::getInstance(), std::runtime_error);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"cleanup FailingInit", "delete FailingInit"}));
    EXPECT_EQ(count("Error in singletontest::FailingInit::initSingleton(): bad init"), 1);
    EXPECT_TRUE(FailingInit::wasDeleted());
}

TEST_F(SingletonTest, DeleteAllGoesOnPastAFailingCleanup)
{
    FailingCleanup::getInstance(); // needs A, which needs B
    ZySingletonBase::deleteAll();
    EXPECT_EQ(count("singletontest::FailingCleanup::cleanupSingleton()"), 2) << "the call and its failure";
    EXPECT_EQ(count("cleanup broke"), 1);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"delete FailingCleanup", "cleanup A", "delete A", "cleanup B", "delete B"}));
    EXPECT_EQ(count("calling ZySingletonBase::MasterList::deleteSingleton()"), 1);
}

TEST_F(SingletonTest, WorkerThreadsGetTheInstanceBuiltOnTheMainThread)
{
    Shared* seen[2] = {nullptr, nullptr};
    onWorker([&] {
        std::thread second([&] { seen[1] = Shared::getInstance(); });
        seen[0] = Shared::getInstance();
        second.join();
    });
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(Shared::sConstructions, 1);
    EXPECT_EQ(seen[0]->mBuiltOn, std::this_thread::get_id());
    EXPECT_GE(count("singletontest::Shared::getInstance() dispatching to main thread"), 1);
    EXPECT_GE(count("singletontest::Shared::getInstance() on main thread"), 1);
    EXPECT_GE(count("singletontest::Shared::getInstance() returning on requesting thread"), 1);
}

TEST_F(SingletonTest, ParamSingletonIsCreatedExplicitly)
{
    Configured* made = nullptr;
    onWorker([&] { made = Configured::initParamSingleton("grid", 3); });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mBuiltOn, std::this_thread::get_id());
    EXPECT_EQ(Configured::getInstance(), made);
    EXPECT_EQ(made->mName, "grid");
    EXPECT_EQ(made->mSize, 3);
    EXPECT_EQ(count("singletontest::Configured::initParamSingleton() dispatching to main thread"), 1);
    EXPECT_EQ(count("singletontest::Configured::initParamSingleton() returning on requesting thread"), 1);
}

TEST(SingletonDeathTest, FatalMisuse)
{
    struct Case
    {
        const char* name;
        void (*misuse)();
        const char* message;
    };
    const Case cases[] = {
        {"own class from constructor", [] { SelfInCtor::getInstance(); },
         "Tried to access singleton singletontest::SelfInCtor from singleton constructor!"},
        {"param singleton before creation", [] { Unconfigured::getInstance(); },
         "Uninitialized param singleton singletontest::Unconfigured"},
        {"param singleton twice",
         [] {
             Unconfigured::initParamSingleton(1);
             Unconfigured::initParamSingleton(2);
         },
         "Tried to initialize singleton singletontest::Unconfigured twice!"},
        {"deleted param singleton",
         [] {
             Unconfigured::initParamSingleton(1);
             Unconfigured::deleteSingleton();
             Unconfigured::getInstance();
         },
         "Trying to access deleted param singleton singletontest::Unconfigured"},
    };
    for (const Case& c : cases)
    {
        EXPECT_DEATH(
            {
                ZyError::logToStderr();
                c.misuse();
            },
            c.message)
            << c.name;
    }
}

namespace singletontest
{
class Selection : public ZyRefCount
{
public:
    int countObjects() const { return mCount; }
    int mCount = 0;
};
} // namespace singletontest

TEST_F(SingletonTest, EmptySafeHandleReachesTheDefaultObject)
{
    ZySafeHandle<Selection> empty;
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(empty->countObjects(), 0);
    ZySafeHandle<Selection> held(new Selection());
    held->mCount = 4;
    EXPECT_EQ((*held).countObjects(), 4);
    empty = held;
    EXPECT_EQ(empty->countObjects(), 4);
}

TEST(SimpletonTest, ExplicitCreationAndDeletion)
{
    struct World : ZySimpleton<World>
    {
        explicit World(int size) : mSize(size) {}
        int mSize;
    };
    EXPECT_FALSE(World::instanceExists());
    World::createInstance(5);
    ASSERT_NE(World::sInstance, nullptr);
    EXPECT_EQ(World::sInstance->mSize, 5);
    World::deleteSingleton();
    EXPECT_EQ(World::sInstance, nullptr);
}

TEST(MainThreadTaskTest, WorkRunsOnTheMainThreadWithResultsAndExceptions)
{
    ASSERT_TRUE(on_main_thread());
    EXPECT_EQ(ZyMainThreadTask::dispatch([] { return 7; }), 7) << "on the main thread it runs at once";
    std::thread::id ranOn;
    int result = 0;
    bool threw = false;
    onWorker([&] {
        result = ZyMainThreadTask::dispatch([&] {
            ranOn = std::this_thread::get_id();
            return 42;
        });
        try
        {
            ZyMainThreadTask::dispatch([]() -> int { throw std::runtime_error("main failed"); });
        }
        catch (const std::runtime_error& error)
        {
            threw = std::string(error.what()) == "main failed";
        }
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(threw) << "the exception reaches the requesting thread";
    ZyMainThreadTask::cleanupClass();
}
