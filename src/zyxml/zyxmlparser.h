// ZyXmlParser: an event-driven XML reader over expat. A derived class overrides the handlers
// it needs; the others do nothing.
#pragma once

#include <cstdint>
#include <string>

struct XML_ParserStruct;

class ZyXmlParser
{
public:
    ZyXmlParser();
    virtual ~ZyXmlParser();
    ZyXmlParser(const ZyXmlParser&) = delete;
    ZyXmlParser& operator=(const ZyXmlParser&) = delete;

    /// Reads the whole file and parses it in one call; false, with a warning, on any failure.
    /// Expat accepts one document per object.
    [[nodiscard]] bool parseFile(const std::string& path);

    /// Expat's text for its current error, else this parser's own ("no error" until a failure).
    const char* getErrorString();
    std::int32_t getCurrentLineNumber();

protected:
    /// `atts` alternates names and values and ends with a null.
    virtual void startElement(const char* name, const char** atts) {}
    virtual void endElement(const char* name) {}
    /// `s` is not zero-terminated.
    virtual void characterData(const char* s, int len) {}
    virtual void processingInstruction(const char* target, const char* data) {}
    virtual void comment(const char* data) {}
    virtual void startCdataSection() {}
    virtual void endCdataSection() {}
    virtual void defaultData(const char* s, int len) {}
    virtual void unparsedEntityDecl(const char* entity_name, const char* base, const char* system_id,
                                    const char* public_id, const char* notation_name)
    {
    }

    static void startElementHandler(void* userData, const char* name, const char** atts);
    static void endElementHandler(void* userData, const char* name);
    static void characterDataHandler(void* userData, const char* s, int len);
    static void processingInstructionHandler(void* userData, const char* target, const char* data);
    static void commentHandler(void* userData, const char* data);
    static void startCdataSectionHandler(void* userData);
    static void endCdataSectionHandler(void* userData);
    static void defaultDataHandler(void* userData, const char* s, int len);
    static void unparsedEntityDeclHandler(void* userData, const char* entity_name, const char* base,
                                          const char* system_id, const char* public_id,
                                          const char* notation_name);

    XML_ParserStruct* mParser;
    std::string mAuxErrorString = "no error";
};
