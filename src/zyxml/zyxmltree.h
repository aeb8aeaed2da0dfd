// ZyXmlTree: a light XML document read many times by attribute. Element and attribute names
// are interned, attribute values stay text until asked for, and callers reading one attribute
// of many nodes intern its name once and use the fast getters.
#pragma once

#include "zystringtable.h"
#include "zyxmlparser.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ZyColor4;
class ZyColor4U;
class ZyVector3;
class ZyVector3d;
class ZyQuaternion;
class ZyUUID;
class ZyXmlTree;

class ZyXmlTreeNode
{
    friend class ZyXmlTree;
    friend class ZyXmlTreeParser;

public:
    ZyXmlTreeNode(const std::string& name, ZyXmlTreeNode* parent, ZyXmlTree* tree);
    virtual ~ZyXmlTreeNode();
    ZyXmlTreeNode(const ZyXmlTreeNode&) = delete;
    ZyXmlTreeNode& operator=(const ZyXmlTreeNode&) = delete;

    // Getters by name: each interns the name in the shared attribute table, then converts the
    // text. False, with `out` untouched, when the attribute is absent, malformed or out of range.
    [[nodiscard]] virtual bool getAttributeBOOL(const std::string& name, bool& out);
    [[nodiscard]] virtual bool getAttributeU8(const std::string& name, std::uint8_t& out);
    [[nodiscard]] virtual bool getAttributeS8(const std::string& name, std::int8_t& out);
    [[nodiscard]] virtual bool getAttributeU16(const std::string& name, std::uint16_t& out);
    [[nodiscard]] virtual bool getAttributeS16(const std::string& name, std::int16_t& out);
    [[nodiscard]] virtual bool getAttributeU32(const std::string& name, std::uint32_t& out);
    [[nodiscard]] virtual bool getAttributeS32(const std::string& name, std::int32_t& out);
    [[nodiscard]] virtual bool getAttributeF32(const std::string& name, float& out);
    [[nodiscard]] virtual bool getAttributeF64(const std::string& name, double& out);
    [[nodiscard]] virtual bool getAttributeColor(const std::string& name, ZyColor4& out);
    [[nodiscard]] virtual bool getAttributeColor4(const std::string& name, ZyColor4& out);
    [[nodiscard]] virtual bool getAttributeColor4U(const std::string& name, ZyColor4U& out);
    [[nodiscard]] virtual bool getAttributeVector3(const std::string& name, ZyVector3& out);
    [[nodiscard]] virtual bool getAttributeVector3d(const std::string& name, ZyVector3d& out);
    [[nodiscard]] virtual bool getAttributeQuat(const std::string& name, ZyQuaternion& out);
    [[nodiscard]] virtual bool getAttributeUUID(const std::string& name, ZyUUID& out);
    [[nodiscard]] virtual bool getAttributeString(const std::string& name, std::string& out);

    // Fast getters: `handle` comes from sAttributeKeys.insert, done once by the caller.
    [[nodiscard]] bool getFastAttributeBOOL(ZyStdStringHandle handle, bool& out);
    [[nodiscard]] bool getFastAttributeU32(ZyStdStringHandle handle, std::uint32_t& out);
    [[nodiscard]] bool getFastAttributeS32(ZyStdStringHandle handle, std::int32_t& out);
    [[nodiscard]] bool getFastAttributeF32(ZyStdStringHandle handle, float& out);
    [[nodiscard]] bool getFastAttributeColor4U(ZyStdStringHandle handle, ZyColor4U& out);
    [[nodiscard]] bool getFastAttributeVector3(ZyStdStringHandle handle, ZyVector3& out);
    [[nodiscard]] bool getFastAttributeUUID(ZyStdStringHandle handle, ZyUUID& out);
    [[nodiscard]] bool getFastAttributeString(ZyStdStringHandle handle, std::string& out);

    bool hasAttribute(const std::string& name);

    const std::string& getName() const { return mName; }
    const std::string& getContents() const { return mContents; }
    ZyXmlTreeNode* getParent() const { return mParent; }

    /// Children in document order, whatever their names.
    ZyXmlTreeNode* getFirstChild();
    ZyXmlTreeNode* getNextChild();
    /// The first child of that name, then the following ones through getNextNamedChild.
    ZyXmlTreeNode* getChildByName(const std::string& name);
    ZyXmlTreeNode* getNextNamedChild();

    void addChild(ZyXmlTreeNode* child);

private:
    /// The attribute's text, or null.
    const std::string* getAttribute(ZyStdStringHandle name) const;
    void appendContents(const std::string& text) { mContents += text; }

    std::map<ZyStdStringHandle, std::string*> mAttributes;
    std::string mName;
    std::string mContents;
    std::vector<ZyXmlTreeNode*> mChildren;
    std::vector<ZyXmlTreeNode*>::iterator mChildrenIter;
    std::multimap<ZyStdStringHandle, ZyXmlTreeNode*> mChildMap;
    std::multimap<ZyStdStringHandle, ZyXmlTreeNode*>::iterator mChildMapIter;
    std::multimap<ZyStdStringHandle, ZyXmlTreeNode*>::iterator mChildMapEndIter;
    ZyXmlTreeNode* mParent;
    ZyXmlTree* mTree;
};

class ZyXmlTree
{
    friend class ZyXmlTreeNode;

public:
    ZyXmlTree();
    virtual ~ZyXmlTree();
    ZyXmlTree(const ZyXmlTree&) = delete;
    ZyXmlTree& operator=(const ZyXmlTree&) = delete;

    /// Replaces the document with the file's. After a failure the tree keeps what was read
    /// before the error.
    [[nodiscard]] virtual bool parseFile(const std::string& path, bool keep_contents = true);

    ZyXmlTreeNode* getRoot() { return mRoot; }

    /// Attribute names of every tree of the process.
    static ZyStdStringTable sAttributeKeys;

protected:
    ZyXmlTreeNode* mRoot = nullptr;
    /// Names of this tree's elements.
    ZyStdStringTable mNodeNames;
};

/// Builds a ZyXmlTree from the parser's events.
class ZyXmlTreeParser : public ZyXmlParser
{
public:
    ZyXmlTreeParser(ZyXmlTree* tree, bool keep_contents);
    ~ZyXmlTreeParser() override;

    /// The first element made; its ownership passes to the caller.
    ZyXmlTreeNode* releaseRoot();

protected:
    void startElement(const char* name, const char** attributes) override;
    void endElement(const char* name) override;
    void characterData(const char* s, int len) override;
    void processingInstruction(const char* target, const char* data) override {}
    void comment(const char* data) override {}
    void startCdataSection() override {}
    void endCdataSection() override {}
    void defaultData(const char* s, int len) override {}
    void unparsedEntityDecl(const char* entity_name, const char* base, const char* system_id,
                            const char* public_id, const char* notation_name) override
    {
    }
    virtual ZyXmlTreeNode* CreateXmlTreeNode(const std::string& name, ZyXmlTreeNode* parent);

    ZyXmlTree* mTree;
    ZyXmlTreeNode* mRoot = nullptr;
    ZyXmlTreeNode* mCurrent = nullptr;
    bool mKeepContents;
    /// Elements open at the moment; a document nested deeper than the tree's walks can
    /// follow is refused.
    int mDepth = 0;
};
