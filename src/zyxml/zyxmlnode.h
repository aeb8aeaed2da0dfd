// ZyXMLNode: the general XML document model. A tree of reference-counted nodes (elements and
// attributes alike) parsed with expat, navigable by name, optionally mirrored by a tree of
// default values, readable as typed arrays and writable back as indented XML.
#pragma once

#include "zypointer.h"
#include "zystringtable.h"
#include "zythreadsaferefcount.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

class ZySD;
class ZyXMLNode;
struct XML_ParserStruct;

typedef ZyPointer<ZyXMLNode> ZyXMLNodePtr;

struct CompareAttributes
{
    bool operator()(const ZyStringTableEntry* a, const ZyStringTableEntry* b) const
    {
        return std::strcmp(a->mString, b->mString) < 0;
    }
};

/// The child elements of one node: by name (document order within a name) and as a chain.
class ZyXMLChildren : public ZyThreadSafeRefCount
{
public:
    std::multimap<ZyStringTableEntry*, ZyXMLNodePtr> mMap;
    ZyXMLNodePtr mHead;
    ZyXMLNodePtr mTail;
};

typedef std::multimap<std::string, ZyXMLNodePtr> ZyXMLNodeList;
typedef std::map<ZyStringTableEntry*, ZyXMLNodePtr, CompareAttributes> ZyXMLAttribList;

class ZyXMLNode : public ZyThreadSafeRefCount
{
public:
    enum ValueType
    {
        TYPE_CONTAINER = 0,
        TYPE_UNKNOWN = 1,
        TYPE_BOOLEAN = 2,
        TYPE_INTEGER = 3,
        TYPE_FLOAT = 4,
        TYPE_STRING = 5,
        TYPE_UUID = 6,
        TYPE_NODEREF = 7,
    };
    enum Encoding
    {
        ENCODING_DEFAULT = 0,
        ENCODING_DECIMAL = 1,
        ENCODING_HEX = 2,
    };

    ZyXMLNode();
    ZyXMLNode(const char* name, bool is_attribute);
    ZyXMLNode(ZyStringTableEntry* name, bool is_attribute);

    /// Quoted character data is unquoted and unescaped while parsing (see the data handler).
    static bool sStripEscapedStrings;

    bool isNull() const { return mName == nullptr; }

    // Structure.
    void addChild(ZyXMLNodePtr& child);
    [[nodiscard]] bool removeChild(ZyXMLNode* child);
    [[nodiscard]] bool deleteChild(ZyXMLNode* child) { return removeChild(child); }
    virtual ZyXMLNodePtr createChild(const char* name, bool is_attribute);
    virtual ZyXMLNodePtr createChild(ZyStringTableEntry* name, bool is_attribute);
    void setName(const char* name);
    void setName(ZyStringTableEntry* name);
    void setValue(const std::string& value);
    std::int32_t getLineNumber() const { return mLineNumber; }

    // Navigation.
    ZyXMLNodePtr getFirstChild() const;
    ZyXMLNodePtr getNextSibling() const { return mNext; }
    ZyXMLNode* getParent() const { return mParent; }
    bool getChild(const char* name, ZyXMLNodePtr& out, bool use_default_if_missing = true);
    bool getChild(ZyStringTableEntry* name, ZyXMLNodePtr& out, bool use_default_if_missing = true);
    void getChildren(const char* name, ZyXMLNodeList& out, bool use_default_if_missing = true) const;
    void getChildren(ZyStringTableEntry* name, ZyXMLNodeList& out, bool use_default_if_missing = true) const;
    bool getAttribute(const char* name, ZyXMLNodePtr& out, bool use_default_if_missing = true);
    bool getAttribute(ZyStringTableEntry* name, ZyXMLNodePtr& out, bool use_default_if_missing = true);
    bool getAttributeString(const char* name, std::string& out);
    bool hasAttribute(const char* name);
    [[nodiscard]] bool getAttributeBOOL(const char* name, bool& value);
    [[nodiscard]] bool getAttributeS32(const char* name, std::int32_t& value);
    [[nodiscard]] bool getAttributeF32(const char* name, float& value);

    // Defaults.
    void updateDefault();
    void findDefault(ZyXMLNode* default_parent);
    bool isFullyDefault() const;

    // Files and text.
    [[nodiscard]] static bool parseFile(const std::string& filename, ZyXMLNodePtr& node, ZyXMLNode* defaults);
    [[nodiscard]] static bool parseBuffer(const char* buffer, std::size_t length, ZyXMLNodePtr& node,
                                          ZyXMLNode* defaults);
    static void writeHeaderToFile(std::FILE* out_file);
    void writeToFile(std::FILE* out_file, const std::string& indent = std::string(),
                     bool use_type_decorations = true);
    void writeToOstream(std::ostream& output_stream, const std::string& indent = std::string(),
                        bool use_type_decorations = true);
    static std::string escapeXML(const std::string& xml);
    std::string getTextContents() const;
    std::string getSanitizedValue() const;

    // Typed values.
    std::uint32_t getBoolValue(std::uint32_t n, bool* array);
    std::uint32_t getByteValue(std::uint32_t n, std::uint8_t* array, Encoding encoding = ENCODING_DEFAULT);
    std::uint32_t getIntValue(std::uint32_t n, std::int32_t* array, Encoding encoding = ENCODING_DEFAULT);
    std::uint32_t getUnsignedValue(std::uint32_t n, std::uint32_t* array, Encoding encoding = ENCODING_DEFAULT);
    std::uint32_t getFloatValue(std::uint32_t n, float* array, Encoding encoding = ENCODING_DEFAULT);
    std::uint32_t getDoubleValue(std::uint32_t n, double* array, Encoding encoding = ENCODING_DEFAULT);
    std::uint32_t getStringValue(std::uint32_t n, std::string* array);

    void setBoolValue(std::uint32_t n, const bool* array);
    void setIntValue(std::uint32_t n, const std::int32_t* array, Encoding encoding = ENCODING_DEFAULT);
    void setUnsignedValue(std::uint32_t n, const std::uint32_t* array, Encoding encoding = ENCODING_DEFAULT);
    void setLongValue(std::uint32_t n, const std::uint64_t* array, Encoding encoding = ENCODING_DEFAULT);
    void setFloatValue(std::uint32_t n, const float* array, Encoding encoding = ENCODING_DEFAULT,
                       std::uint32_t precision = 0);
    void setDoubleValue(std::uint32_t n, const double* array, Encoding encoding = ENCODING_DEFAULT,
                        std::uint32_t precision = 0);
    void setStringValue(std::uint32_t n, const std::string* strings);

    /// The position after the number read, or null.
    static const char* parseInteger(const char* str, std::uint64_t* dest, bool* is_negative,
                                    std::uint32_t precision, Encoding encoding);
    static const char* parseFloat(const char* str, double* dest, std::uint32_t precision, Encoding encoding);

    // Layered files and XML-RPC values.
    [[nodiscard]] static bool getLayeredXMLNode(ZyXMLNodePtr& root, const std::vector<std::string>& paths);
    [[nodiscard]] static bool updateNode(ZyXMLNodePtr& node, ZyXMLNodePtr& update_node);
    std::string getXMLRPCTextContents() const;
    [[nodiscard]] bool fromXMLRPCValue(ZySD& target);
    [[nodiscard]] bool parseXmlRpcArrayValue(ZySD& target);
    [[nodiscard]] bool parseXmlRpcStructValue(ZySD& target);

    std::string mID;
    XML_ParserStruct* mParser = nullptr;
    bool mIsAttribute = false;
    std::uint32_t mVersionMajor = 0;
    std::uint32_t mVersionMinor = 0;
    std::uint32_t mLength = 0;
    std::uint32_t mPrecision = 64;
    ValueType mType = TYPE_CONTAINER;
    Encoding mEncoding = ENCODING_DEFAULT;
    std::int32_t mLineNumber = -1;
    ZyXMLNode* mParent = nullptr;
    ZyPointer<ZyXMLChildren> mChildren;
    ZyXMLAttribList mAttributes;
    ZyXMLNodePtr mPrev;
    ZyXMLNodePtr mNext;
    ZyStringTableEntry* mName = nullptr;
    std::string mValue;
    ZyXMLNodePtr mDefault;

protected:
    ~ZyXMLNode() override;

private:
    std::uint32_t checkLength(std::uint32_t n, const char* reader) const;
};
