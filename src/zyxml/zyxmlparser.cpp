// Expat callbacks forwarded to the virtual handlers of ZyXmlParser; whole-file parsing.
#include "zyxmlparser.h"

#include "zyerror.h"
#include "zyfile.h"
#include "zyformat.h"

#include <expat.h>

#include <climits>

ZyXmlParser::ZyXmlParser() : mParser(XML_ParserCreate(nullptr))
{
    XML_SetUserData(mParser, this);
    XML_SetElementHandler(mParser, startElementHandler, endElementHandler);
    XML_SetCharacterDataHandler(mParser, characterDataHandler);
    XML_SetProcessingInstructionHandler(mParser, processingInstructionHandler);
    XML_SetCommentHandler(mParser, commentHandler);
    XML_SetCdataSectionHandler(mParser, startCdataSectionHandler, endCdataSectionHandler);
    XML_SetDefaultHandlerExpand(mParser, defaultDataHandler);
    XML_SetUnparsedEntityDeclHandler(mParser, unparsedEntityDeclHandler);
}

ZyXmlParser::~ZyXmlParser()
{
    XML_ParserFree(mParser);
}

bool ZyXmlParser::parseFile(const std::string& path)
{
    ZyUniqueFile file(ZyFile::fopen(path, "rb"));
    if (!file)
    {
        mAuxErrorString = zyformat("Couldn't open file %s", path.c_str());
        ZY_WARNS() << mAuxErrorString << ZY_ENDL;
        return false;
    }

    const char* failure = nullptr;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // Expat takes the length as an int: a file it cannot take in one call is refused rather
    // than read short.
    void* buffer = size >= 0 && size <= INT_MAX ? XML_GetBuffer(mParser, static_cast<int>(size)) : nullptr;
    if (!buffer)
    {
        failure = "Unable to allocate XML buffer while reading file %s";
    }
    else
    {
        const std::size_t count = std::fread(buffer, 1, static_cast<std::size_t>(size), file);
        if (count == 0)
            failure = "Error while reading file  %s";
        else if (XML_ParseBuffer(mParser, static_cast<int>(count), XML_TRUE) == XML_STATUS_ERROR)
            failure = "Error while parsing file  %s";
    }
    file.close();
    if (!failure)
        return true;

    mAuxErrorString = zyformat(failure, path.c_str());
    ZY_WARNS() << mAuxErrorString << ZY_ENDL;
    return false;
}

const char* ZyXmlParser::getErrorString()
{
    const XML_Error code = XML_GetErrorCode(mParser);
    if (code != XML_ERROR_NONE)
        return XML_ErrorString(code);
    return mAuxErrorString.c_str();
}

std::int32_t ZyXmlParser::getCurrentLineNumber()
{
    return static_cast<std::int32_t>(XML_GetCurrentLineNumber(mParser));
}

void ZyXmlParser::startElementHandler(void* userData, const char* name, const char** atts)
{
    static_cast<ZyXmlParser*>(userData)->startElement(name, atts);
}

void ZyXmlParser::endElementHandler(void* userData, const char* name)
{
    static_cast<ZyXmlParser*>(userData)->endElement(name);
}

void ZyXmlParser::characterDataHandler(void* userData, const char* s, int len)
{
    static_cast<ZyXmlParser*>(userData)->characterData(s, len);
}

void ZyXmlParser::processingInstructionHandler(void* userData, const char* target, const char* data)
{
    static_cast<ZyXmlParser*>(userData)->processingInstruction(target, data);
}

void ZyXmlParser::commentHandler(void* userData, const char* data)
{
    static_cast<ZyXmlParser*>(userData)->comment(data);
}

void ZyXmlParser::startCdataSectionHandler(void* userData)
{
    static_cast<ZyXmlParser*>(userData)->startCdataSection();
}

void ZyXmlParser::endCdataSectionHandler(void* userData)
{
    static_cast<ZyXmlParser*>(userData)->endCdataSection();
}

void ZyXmlParser::defaultDataHandler(void* userData, const char* s, int len)
{
    static_cast<ZyXmlParser*>(userData)->defaultData(s, len);
}

void ZyXmlParser::unparsedEntityDeclHandler(void* userData, const char* entity_name, const char* base,
                                            const char* system_id, const char* public_id,
                                            const char* notation_name)
{
    static_cast<ZyXmlParser*>(userData)->unparsedEntityDecl(entity_name, base, system_id, public_id,
                                                            notation_name);
}
