// ZyOctreeNode and ZyOctreeRoot: a loose octree of elements binned by a point and a radius, with
// listeners that follow its nodes, and the travellers that walk it.
#pragma once

#include "zypointer.h"
#include "zyrefcount.h"
#include "zyvector4a.h"

#include <algorithm>
#include <cstdint>
#include <vector>

template <class T, class Ptr> class ZyOctreeNode;

/// Follows one node of an octree; the node owns its listeners.
template <class T, class Ptr = T*> class ZyOctreeListener : public ZyRefCount
{
public:
    using Node = ZyOctreeNode<T, Ptr>;

    virtual void handleInsertion(const Node* /*node*/, Ptr /*data*/) {}
    virtual void handleRemoval(const Node* /*node*/, Ptr /*data*/) {}
    virtual void handleDestruction(const Node* /*node*/) {}
    virtual void handleStateChange(const Node* /*node*/) {}
    virtual void handleChildAddition(Node* /*parent*/, Node* /*child*/) {}
    virtual void handleChildRemoval(Node* /*parent*/, const Node* /*child*/) {}

protected:
    ~ZyOctreeListener() override = default;
};

/// Visits a node and then each of its children, in child order.
template <class T, class Ptr = T*> class ZyOctreeTraveler
{
public:
    using Node = ZyOctreeNode<T, Ptr>;
    virtual ~ZyOctreeTraveler() = default;
    virtual void traverse(const Node* node)
    {
        visit(node);
        for (std::uint32_t i = 0; i < node->getChildCount(); ++i)
        {
            traverse(node->getChild(i));
        }
    }
    virtual void visit(const Node* node) = 0;
};

/// Visits the children of a node before the node itself, so a node sees its subtree finished.
template <class T, class Ptr = T*> class ZyOctreeTravelerDepthFirst : public ZyOctreeTraveler<T, Ptr>
{
public:
    using Node = ZyOctreeNode<T, Ptr>;
    void traverse(const Node* node) override
    {
        for (std::uint32_t i = 0; i < node->getChildCount(); ++i)
        {
            traverse(node->getChild(i));
        }
        this->visit(node);
    }
};

/// A node: a cubic cell (centre and half-size) holding the elements too large for its children.
/// An element is binned by its position group and kept where its bin radius still fits a cell.
template <class T, class Ptr = T*> class ZyOctreeNode
{
public:
    using Listener = ZyOctreeListener<T, Ptr>;
    static constexpr std::uint32_t MAX_ELEMENTS = 8;
    static constexpr std::uint32_t MAX_DEPTH = 10;

    ZyOctreeNode(const ZyVector4a& center, const ZyVector4a& size, ZyOctreeNode* parent, std::uint8_t octant = 255)
        : mCenter(center), mSize(size), mParent(parent), mOctant(octant),
          mDepth(parent ? parent->mDepth + 1 : 0)
    {
        mMin = center - size;
        mMax = center + size;
    }
    ZyOctreeNode(const ZyOctreeNode&) = delete;
    ZyOctreeNode& operator=(const ZyOctreeNode&) = delete;

    virtual ~ZyOctreeNode()
    {
        for (auto& listener : mListeners)
        {
            listener->handleDestruction(this);
        }
        for (ZyOctreeNode* child : mChildren)
        {
            delete child;
        }
        for (Ptr data : mData)
        {
            data->setBinIndex(-1);
        }
    }

    const ZyVector4a& getCenter() const { return mCenter; }
    const ZyVector4a& getSize() const { return mSize; }
    const ZyVector4a& getMin() const { return mMin; }
    const ZyVector4a& getMax() const { return mMax; }
    ZyOctreeNode* getParent() const { return mParent; }
    std::uint8_t getOctant() const { return mOctant; }
    std::uint32_t getDepth() const { return mDepth; }

    std::uint32_t getChildCount() const { return static_cast<std::uint32_t>(mChildren.size()); }
    ZyOctreeNode* getChild(std::uint32_t i) const { return mChildren[i]; }
    std::uint32_t getElementCount() const { return static_cast<std::uint32_t>(mData.size()); }
    const std::vector<Ptr>& getData() const { return mData; }
    bool isEmpty() const { return mData.empty(); }
    bool isLeaf() const { return mChildren.empty(); }

    std::uint32_t getListenerCount() const { return static_cast<std::uint32_t>(mListeners.size()); }
    Listener* getListener(std::uint32_t i) const { return i < mListeners.size() ? mListeners[i].get() : nullptr; }
    void addListener(Listener* listener) { mListeners.push_back(ZyPointer<Listener>(listener)); }

    /// Places an element in the deepest cell its radius fits.
    void insert(Ptr data)
    {
        ZyOctreeNode* node = this;
        while (node->mSplit && node->mDepth < MAX_DEPTH && node->fitsChild(data))
        {
            node = node->getOrCreateChild(node->octantOf(data->getPositionGroup()));
        }
        node->addElement(data);
        if (!node->mSplit && node->mData.size() > MAX_ELEMENTS && node->mDepth < MAX_DEPTH)
        {
            node->split();
        }
    }

    /// Takes an element out of the tree; false when it is not in it.
    bool remove(Ptr data)
    {
        const std::int32_t bin = data->getBinIndex();
        if (bin >= 0 && static_cast<std::size_t>(bin) < mData.size() && mData[bin] == data)
        {
            mData[bin] = mData.back();
            mData[bin]->setBinIndex(bin);
            mData.pop_back();
            data->setBinIndex(-1);
            for (auto& listener : mListeners)
            {
                listener->handleRemoval(this, data);
            }
            return true;
        }
        for (ZyOctreeNode* child : mChildren)
        {
            if (child->remove(data))
            {
                return true;
            }
        }
        return false;
    }

    /// Drops empty leaf cells; true when there was nothing left to drop.
    bool balance()
    {
        bool balanced = true;
        for (std::size_t i = 0; i < mChildren.size();)
        {
            ZyOctreeNode* child = mChildren[i];
            if (!child->balance())
            {
                balanced = false;
            }
            if (child->isLeaf() && child->isEmpty())
            {
                for (auto& listener : mListeners)
                {
                    listener->handleChildRemoval(this, child);
                }
                mChildren.erase(mChildren.begin() + static_cast<std::ptrdiff_t>(i));
                delete child;
                balanced = false;
                continue;
            }
            ++i;
        }
        return balanced;
    }

protected:
    std::uint8_t octantOf(const ZyVector4a& pos) const
    {
        std::uint8_t octant = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (pos[axis] > mCenter[axis])
            {
                octant |= static_cast<std::uint8_t>(1 << axis);
            }
        }
        return octant;
    }

    bool fitsChild(Ptr data) const
    {
        const float childHalf = 0.5f * std::min(mSize[0], std::min(mSize[1], mSize[2]));
        return data->getBinRadius() <= childHalf;
    }

    ZyOctreeNode* getOrCreateChild(std::uint8_t octant)
    {
        for (ZyOctreeNode* child : mChildren)
        {
            if (child->mOctant == octant)
            {
                return child;
            }
        }
        ZyVector4a half = mSize * 0.5f;
        ZyVector4a center = mCenter;
        for (int axis = 0; axis < 3; ++axis)
        {
            center[axis] += (octant & (1 << axis)) ? half[axis] : -half[axis];
        }
        ZyOctreeNode* child = new ZyOctreeNode(center, half, this, octant);
        mChildren.push_back(child);
        for (std::size_t i = 0; i < mListeners.size(); ++i)
        {
            mListeners[i]->handleChildAddition(this, child);
        }
        return child;
    }

    void addElement(Ptr data)
    {
        data->setBinIndex(static_cast<std::int32_t>(mData.size()));
        mData.push_back(data);
        for (auto& listener : mListeners)
        {
            listener->handleInsertion(this, data);
        }
    }

    /// Opens the cell's children and moves down every element small enough for one.
    void split()
    {
        mSplit = true;
        std::vector<Ptr> keep;
        std::vector<Ptr> moving;
        for (Ptr data : mData)
        {
            (fitsChild(data) ? moving : keep).push_back(data);
        }
        mData.clear();
        for (Ptr data : keep)
        {
            data->setBinIndex(static_cast<std::int32_t>(mData.size()));
            mData.push_back(data);
        }
        for (Ptr data : moving)
        {
            getOrCreateChild(octantOf(data->getPositionGroup()))->insert(data);
        }
        for (auto& listener : mListeners)
        {
            listener->handleStateChange(this);
        }
    }

    ZyVector4a mCenter;
    ZyVector4a mSize;
    ZyVector4a mMin;
    ZyVector4a mMax;
    ZyOctreeNode* mParent;
    std::uint8_t mOctant;
    std::uint32_t mDepth;
    bool mSplit = false;
    std::vector<ZyOctreeNode*> mChildren;
    std::vector<Ptr> mData;
    std::vector<ZyPointer<Listener>> mListeners;
};

/// The root cell of an octree.
template <class T, class Ptr = T*> class ZyOctreeRoot : public ZyOctreeNode<T, Ptr>
{
public:
    ZyOctreeRoot(const ZyVector4a& center, const ZyVector4a& size) : ZyOctreeNode<T, Ptr>(center, size, nullptr, 255) {}
};
