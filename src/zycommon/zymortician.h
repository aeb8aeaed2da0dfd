// Deferred deletion: objects told to die during event handling are deleted later, at a fixed
// point of the main loop (ZyMortician::updateClass), in the order in which they died.
#pragma once

#include <list>

class ZyMortician
{
public:
    ZyMortician() = default;
    ZyMortician(const ZyMortician&) = delete;
    ZyMortician& operator=(const ZyMortician&) = delete;

    /// Queues the object for deletion (once), or deletes it at once in zealous mode.
    void die();
    bool isDead() const { return mIsDead; }

    /// Deletes every queued object, including those that die during this pass.
    static void updateClass();
    /// In zealous mode `die` deletes at once (set during application cleanup).
    static void setZealous(bool zealous) { sDestroyImmediate = zealous; }
    /// The objects waiting for deletion, oldest first.
    static const std::list<ZyMortician*>& graveyard() { return sGraveyard(); }

protected:
    virtual ~ZyMortician();

private:
    // Made on first use and never destroyed, so objects of static storage can still leave it
    // at exit.
    static std::list<ZyMortician*>& sGraveyard();
    static bool sDestroyImmediate;
    bool mIsDead = false;
};
