// Observable events: filters, re-adding, detaching on every path, dispatcher replacement, and
// listeners that change the list while an event goes round.
#include "zyoldevents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace ZyOldEvents;

class NamedEvent : public ZyEvent
{
public:
    NamedEvent(ZyObservable* source, const std::string& value) : ZyEvent(source, "named"), mValue(value) {}
    ZySD getValue() override { return mValue; }

private:
    std::string mValue;
};

class Recorder : public ZySimpleListener
{
public:
    bool handleEvent(ZyPointer<ZyEvent> event, const ZySD& userdata) override
    {
        mSeen.push_back(event->getValue().asString() + "/" + userdata.asString());
        if (mOnEvent)
            mOnEvent();
        return true;
    }
    bool handleDetach(ZyEventDispatcher* dispatcher) override
    {
        ++mDetaches;
        return ZySimpleListener::handleDetach(dispatcher);
    }

    std::vector<std::string> mSeen;
    int mDetaches = 0;
    std::function<void()> mOnEvent;
};

void fire(ZyObservable& observable, const std::string& value, const ZySD& filter)
{
    observable.fireEvent(new NamedEvent(&observable, value), filter);
}

std::vector<ZyEventListener*> listenersOf(ZyEventDispatcher* dispatcher)
{
    std::vector<ZyEventListener*> out;
    for (const ZyListenerEntry& entry : dispatcher->getListeners())
        out.push_back(entry.listener);
    return out;
}
} // namespace

TEST(ZyOldEventsTest, FiltersMatchAsStringsAndAnEmptyFilterReachesEveryone)
{
    ZyObservable speaker;
    Recorder speakers, moderators, numbered;
    speaker.getDispatcher()->addListener(&speakers, "speaker", "s");
    speaker.getDispatcher()->addListener(&moderators, "moderator", "m");
    speaker.getDispatcher()->addListener(&numbered, 5, "n");

    struct Case
    {
        ZySD filter;
        std::vector<std::string> speakers, moderators, numbered;
    };
    const Case cases[] = {
        {"speaker", {"e/s"}, {}, {}},
        {ZySD(), {"e/s"}, {"e/m"}, {"e/n"}},
        {"", {"e/s"}, {"e/m"}, {"e/n"}},
        {"moderator", {}, {"e/m"}, {}},
        {"5", {}, {}, {"e/n"}},
        {"other", {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.filter.asString());
        speakers.mSeen.clear();
        moderators.mSeen.clear();
        numbered.mSeen.clear();
        fire(speaker, "e", c.filter);
        EXPECT_EQ(speakers.mSeen, c.speakers);
        EXPECT_EQ(moderators.mSeen, c.moderators);
        EXPECT_EQ(numbered.mSeen, c.numbered);
    }
}

TEST(ZyOldEventsTest, AddingAgainMovesToTheEndWithTheNewFilterAndData)
{
    ZyObservable observable;
    ZyEventDispatcher* dispatcher = observable.getDispatcher();
    Recorder a, b;
    dispatcher->addListener(&a, "one", "first");
    dispatcher->addListener(&b, "", "b");
    dispatcher->addListener(&a, "two", "second");
    EXPECT_EQ(listenersOf(dispatcher), (std::vector<ZyEventListener*>{&b, &a}));
    EXPECT_EQ(a.getDispatchers(), std::vector<ZyEventDispatcher*>{dispatcher});
    fire(observable, "e", "two");
    EXPECT_EQ(a.mSeen, std::vector<std::string>{"e/second"});
    fire(observable, "e", "one");
    EXPECT_EQ(a.mSeen.size(), 1u);
    dispatcher->addListener(nullptr, "", ""); // ignored
    EXPECT_EQ(listenersOf(dispatcher).size(), 2u);
}

TEST(ZyOldEventsTest, RemovingAStrangerChangesNothingButStillDetaches)
{
    ZyObservable observable;
    Recorder member, stranger;
    observable.getDispatcher()->addListener(&member, "", "");
    observable.getDispatcher()->removeListener(&stranger);
    EXPECT_EQ(stranger.mDetaches, 1);
    EXPECT_EQ(listenersOf(observable.getDispatcher()), std::vector<ZyEventListener*>{&member});
}

TEST(ZyOldEventsTest, DestroyingAListenerLeavesEveryDispatcher)
{
    ZyObservable first, second;
    Recorder stays;
    {
        Recorder leaves;
        first.getDispatcher()->addListener(&leaves, "", "");
        second.getDispatcher()->addListener(&leaves, "", "");
        first.getDispatcher()->addListener(&stays, "", "");
        EXPECT_EQ(leaves.getDispatchers().size(), 2u);
    }
    EXPECT_EQ(listenersOf(first.getDispatcher()), std::vector<ZyEventListener*>{&stays});
    EXPECT_TRUE(listenersOf(second.getDispatcher()).empty());
    fire(first, "e", "");
    EXPECT_EQ(stays.mSeen, std::vector<std::string>{"e/"});
}

TEST(ZyOldEventsTest, DestroyingTheObservableDetachesItsListeners)
{
    Recorder a, b;
    {
        ZyObservable observable;
        observable.getDispatcher()->addListener(&a, "", "");
        observable.getDispatcher()->addListener(&b, "x", "");
    }
    EXPECT_TRUE(a.getDispatchers().empty());
    EXPECT_TRUE(b.getDispatchers().empty());
    // Adding removes first, which detaches once already.
    EXPECT_EQ(a.mDetaches, 2);
    EXPECT_EQ(b.mDetaches, 2);
}

TEST(ZyOldEventsTest, ADispatcherHeldElsewhereOutlivesItsObservable)
{
    Recorder a;
    ZyPointer<ZyEventDispatcher> kept;
    {
        ZyObservable observable;
        kept = observable.getDispatcher();
        kept->addListener(&a, "", "");
        EXPECT_EQ(a.mDetaches, 1); // adding removes first
    }
    EXPECT_EQ(a.mDetaches, 1);
    EXPECT_EQ(listenersOf(kept.get()), std::vector<ZyEventListener*>{&a});
    kept = nullptr;
    EXPECT_EQ(a.mDetaches, 2);
    EXPECT_TRUE(a.getDispatchers().empty());
}

TEST(ZyOldEventsTest, NullDispatcherSilencesTheObservableUntilOneIsSet)
{
    ZyObservable observable;
    Recorder a;
    observable.getDispatcher()->addListener(&a, "", "");
    EXPECT_FALSE(observable.setDispatcher(nullptr));
    EXPECT_EQ(observable.getDispatcher(), nullptr);
    EXPECT_TRUE(a.getDispatchers().empty()) << "the old dispatcher died and let go of its listener";
    fire(observable, "lost", "");
    EXPECT_TRUE(a.mSeen.empty());

    ZyPointer<ZyEventDispatcher> fresh(new ZyEventDispatcher());
    EXPECT_TRUE(observable.setDispatcher(fresh));
    fresh->addListener(&a, "", "u");
    fire(observable, "heard", "");
    EXPECT_EQ(a.mSeen, std::vector<std::string>{"heard/u"});
}

TEST(ZyOldEventsTest, ListenersChangingTheListWhileAnEventGoesRound)
{
    ZyObservable observable;
    ZyEventDispatcher* dispatcher = observable.getDispatcher();
    Recorder first, added;
    auto* doomed = new Recorder();
    first.mOnEvent = [&] {
        delete doomed; // removes itself before its turn
        doomed = nullptr;
        dispatcher->addListener(&added, "", "");
    };
    dispatcher->addListener(&first, "", "");
    dispatcher->addListener(doomed, "", "");
    fire(observable, "e", "");
    EXPECT_EQ(first.mSeen.size(), 1u);
    EXPECT_TRUE(added.mSeen.empty()) << "a listener added now waits for the next event";
    first.mOnEvent = nullptr;
    fire(observable, "f", "");
    EXPECT_EQ(added.mSeen, std::vector<std::string>{"f/"});
}

TEST(ZyOldEventsTest, EachListenerCallHoldsItsOwnReferenceToTheEvent)
{
    ZyObservable observable;
    struct Counter : ZySimpleListener
    {
        bool handleEvent(ZyPointer<ZyEvent> event, const ZySD&) override
        {
            mRefs = event->getNumRefs();
            return true;
        }
        int mRefs = 0;
    } counter;
    observable.getDispatcher()->addListener(&counter, "", "");
    ZyPointer<ZyEvent> event(new NamedEvent(&observable, "e"));
    observable.fireEvent(event, "");
    EXPECT_GE(counter.mRefs, 2);
    EXPECT_EQ(event->getNumRefs(), 1);
    EXPECT_EQ(event->getSource(), &observable);
}
