// Tokenizer and parser of the message template file.
#include "zymessagetemplateparser.h"

#include "zyerror.h"
#include "zymessagestringtable.h"

#include <cstdlib>
#include <cstring>
#include <map>

bool b_return_alphanumeric_ok(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool b_return_character_ok(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool b_return_first_variable_ok(char c)
{
    return b_return_character_ok(c) || c == '_';
}

bool b_return_variable_ok(char c)
{
    return b_return_alphanumeric_ok(c) || c == '_';
}

bool b_return_signed_integer_ok(char c)
{
    return (c >= '0' && c <= '9') || c == '-';
}

bool b_return_integer_ok(char c)
{
    return c >= '0' && c <= '9';
}

const parse_check_character_t gParseCheckCharacters[6] = {
    b_return_alphanumeric_ok, b_return_character_ok, b_return_first_variable_ok,
    b_return_variable_ok,     b_return_signed_integer_ok, b_return_integer_ok};

namespace
{
int classIndex(char c)
{
    switch (c)
    {
    case 'a':
        return 0;
    case 'c':
        return 1;
    case 'f':
        return 2;
    case 'v':
        return 3;
    case 's':
        return 4;
    case 'd':
        return 5;
    default:
        return -1;
    }
}

void parseError(const std::string& message, const ZyTemplateTokenizer& tokens)
{
    ZY_ERRS() << message << " at " << tokens.line() << ZY_ENDL;
}
} // namespace

bool b_check_token(const char* token, const char* pattern)
{
    if (*pattern == '*')
    {
        ZY_ERRS() << "Regular expression can't start with *!" << ZY_ENDL;
        return false;
    }
    int current = -1;
    bool repeat = false;
    for (const char* t = token; *t; ++t)
    {
        if (!repeat)
        {
            if (!*pattern)
            {
                ZY_ERRS() << "Input exceeds regular expression!\nDid you forget a *?" << ZY_ENDL;
                return false;
            }
            if (*pattern == '*')
            {
                repeat = true;
            }
            else
            {
                current = classIndex(*pattern);
                if (current < 0)
                {
                    ZY_ERRS() << "Invalid regular expression value!" << ZY_ENDL;
                    return false;
                }
            }
            ++pattern;
        }
        if (!gParseCheckCharacters[current](*t))
        {
            return false;
        }
    }
    return true;
}

bool b_variable_ok(const char* token)
{
    if (!b_check_token(token, "fv*"))
    {
        ZY_WARNS() << "Token '" << token << "' isn't a variable!" << ZY_ENDL;
        return false;
    }
    return true;
}

bool b_positive_integer_ok(const char* token)
{
    if (!b_check_token(token, "d*"))
    {
        ZY_WARNS() << "Token isn't an integer!" << ZY_ENDL;
        return false;
    }
    return true;
}

ZyTemplateTokenizer::ZyTemplateTokenizer(const std::string& contents)
{
    unsigned line = 1;
    size_t pos = 0;
    while (pos <= contents.size())
    {
        // Every CR and every LF ends a line, so CR LF counts as two.
        size_t end = contents.find_first_of("\r\n", pos);
        if (end == std::string::npos)
        {
            end = contents.size();
        }
        size_t word = pos;
        while (word < end)
        {
            word = contents.find_first_not_of(" \t", word);
            if (word == std::string::npos || word >= end)
            {
                break;
            }
            size_t stop = contents.find_first_of(" \t\r\n", word);
            if (stop == std::string::npos || stop > end)
            {
                stop = end;
            }
            if (contents[word] == '/')
            {
                break; // a comment: the rest of the line is dropped
            }
            mTokens.push_back({contents.substr(word, stop - word), line});
            word = stop;
        }
        if (end == contents.size())
        {
            break;
        }
        pos = end + 1;
        ++line;
    }
}

void ZyTemplateTokenizer::inc()
{
    if (atEOF())
    {
        error("trying to increment token of EOF");
    }
    else if (!mStarted)
    {
        mStarted = true;
    }
    else
    {
        ++mCurrent;
    }
}

void ZyTemplateTokenizer::dec()
{
    if (mCurrent > 0)
    {
        --mCurrent;
    }
    else if (mStarted)
    {
        mStarted = false;
    }
    else
    {
        error("trying to decrement past beginning of file");
    }
}

std::string ZyTemplateTokenizer::get() const
{
    if (atEOF())
    {
        error("trying to get EOF");
        return std::string();
    }
    return mTokens[mCurrent].mToken;
}

bool ZyTemplateTokenizer::want(const std::string& token)
{
    if (atEOF())
    {
        return false;
    }
    inc();
    if (atEOF())
    {
        return false;
    }
    if (mTokens[mCurrent].mToken == token)
    {
        return true;
    }
    dec();
    return false;
}

void ZyTemplateTokenizer::error(const std::string& message) const
{
    if (atEOF())
    {
        ZY_ERRS() << "Unexpected end of file: " << message << ZY_ENDL;
    }
    else
    {
        ZY_ERRS() << "Problem parsing message template at line " << line() << ", with token '"
                  << mTokens[mCurrent].mToken << "' : " << message << ZY_ENDL;
    }
}

namespace
{
const char* intern(const std::string& name)
{
    return ZyMessageStringTable::getInstance()->getString(name.c_str());
}
} // namespace

ZyTemplateParser::ZyTemplateParser(ZyTemplateTokenizer& tokens)
{
    if (!tokens.want("version"))
    {
        if (tokens.atEOF())
        {
            tokens.error("Version must be first in the message template, found ");
        }
        else
        {
            tokens.inc();
            ZY_ERRS() << "Version must be first in the message template, found " << tokens.get()
                      << ZY_ENDL;
        }
        return;
    }
    tokens.inc();
    mVersion = static_cast<float>(strtod(tokens.get().c_str(), nullptr));
    ZY_INFOS() << "### Message template version " << mVersion << "  ###" << ZY_ENDL;

    // A second template under one number would silently shadow the first: refuse the file.
    std::map<uint32_t, const char*> numbers;
    while (ZyMessageTemplate* templatep = parseMessage(tokens))
    {
        if (templatep->getDeprecation() == ZyMessageTemplate::MD_DEPRECATED)
        {
            delete templatep;
            continue;
        }
        auto [it, inserted] = numbers.emplace(templatep->mMessageNumber, templatep->mName);
        if (!inserted)
        {
            ZY_ERRS() << "Message number " << templatep->mMessageNumber << " of "
                      << templatep->mName << " is already used by " << it->second << " at "
                      << tokens.line() << ZY_ENDL;
            delete templatep;
            return;
        }
        mMessages.push_back(templatep);
    }
    if (!tokens.atEOF())
    {
        tokens.inc();
        ZY_ERRS() << "Expected end of template or a message, instead found: " << tokens.get()
                  << " at " << tokens.line() << ZY_ENDL;
    }
}

ZyMessageTemplate* ZyTemplateParser::parseMessage(ZyTemplateTokenizer& tokens)
{
    if (!tokens.want("{"))
    {
        return nullptr;
    }
    tokens.inc();
    std::string name = tokens.get();
    if (!b_variable_ok(name.c_str()))
    {
        parseError("Not legit variable name: " + name, tokens);
    }

    tokens.inc();
    std::string word = tokens.get();
    ZyMessageTemplate::EMsgFrequency frequency = ZyMessageTemplate::MFT_LOW;
    if (word == "High")
    {
        frequency = ZyMessageTemplate::MFT_HIGH;
    }
    else if (word == "Medium")
    {
        frequency = ZyMessageTemplate::MFT_MEDIUM;
    }
    else if (word != "Low" && word != "Fixed")
    {
        parseError("Expected frequency, got " + word, tokens);
    }

    tokens.inc();
    uint32_t number = static_cast<uint32_t>(strtoul(tokens.get().c_str(), nullptr, 0));
    if (frequency == ZyMessageTemplate::MFT_MEDIUM)
    {
        number |= 0xFF00;
    }
    else if (frequency == ZyMessageTemplate::MFT_LOW)
    {
        number |= 0xFFFF0000;
    }

    auto* templatep = new ZyMessageTemplate(intern(name), number, frequency);

    tokens.inc();
    word = tokens.get();
    if (word == "Trusted")
    {
        templatep->setTrust(ZyMessageTemplate::MT_TRUST);
    }
    else if (word == "NotTrusted")
    {
        templatep->setTrust(ZyMessageTemplate::MT_NOTRUST);
    }
    else
    {
        parseError("Bad trust " + word, tokens);
    }

    tokens.inc();
    word = tokens.get();
    if (word == "Unencoded")
    {
        templatep->setEncoding(ZyMessageTemplate::ME_UNENCODED);
    }
    else if (word == "Zerocoded")
    {
        templatep->setEncoding(ZyMessageTemplate::ME_ZEROCODED);
    }
    else
    {
        parseError("Bad encoding " + word, tokens);
    }

    static const std::pair<const char*, ZyMessageTemplate::EMsgDeprecation> deprecations[] = {
        {"Deprecated", ZyMessageTemplate::MD_DEPRECATED},
        {"UDPDeprecated", ZyMessageTemplate::MD_UDPDEPRECATED},
        {"UDPBlackListed", ZyMessageTemplate::MD_UDPBLACKLISTED},
        {"NotDeprecated", ZyMessageTemplate::MD_NOTDEPRECATED}};
    for (const auto& [keyword, state] : deprecations)
    {
        if (tokens.want(keyword))
        {
            templatep->setDeprecation(state);
            break;
        }
    }

    while (ZyMessageBlock* blockp = parseBlock(tokens))
    {
        templatep->addBlock(blockp);
    }

    if (!tokens.want("}"))
    {
        parseError("Expecting closing } for message " + name, tokens);
    }
    return templatep;
}

ZyMessageBlock* ZyTemplateParser::parseBlock(ZyTemplateTokenizer& tokens)
{
    if (!tokens.want("{"))
    {
        return nullptr;
    }
    tokens.inc();
    std::string name = tokens.get();
    if (!b_variable_ok(name.c_str()))
    {
        parseError("not a legal block name: " + name, tokens);
    }

    tokens.inc();
    std::string kind = tokens.get();
    ZyMessageBlock* blockp = nullptr;
    if (kind == "Single")
    {
        blockp = new ZyMessageBlock(intern(name), MBT_SINGLE);
    }
    else if (kind == "Multiple")
    {
        tokens.inc();
        std::string count = tokens.get();
        if (!b_positive_integer_ok(count.c_str()))
        {
            parseError("not a legal integer for block multiple count: " + count, tokens);
        }
        blockp = new ZyMessageBlock(intern(name), MBT_MULTIPLE, atoi(count.c_str()));
    }
    else if (kind == "Variable")
    {
        blockp = new ZyMessageBlock(intern(name), MBT_VARIABLE);
    }
    else
    {
        parseError("bad block type: " + kind, tokens);
        return nullptr;
    }

    while (ZyMessageVariable* varp = parseVariable(tokens))
    {
        blockp->addVariable(varp->getName(), varp->getType(), varp->getSize());
        delete varp;
    }

    if (!tokens.want("}"))
    {
        parseError("Expecting closing } for block " + name, tokens);
    }
    return blockp;
}

ZyMessageVariable* ZyTemplateParser::parseVariable(ZyTemplateTokenizer& tokens)
{
    if (!tokens.want("{"))
    {
        return nullptr;
    }
    tokens.inc();
    std::string name = tokens.get();
    if (!b_variable_ok(name.c_str()))
    {
        parseError("Not a legit variable name: " + name, tokens);
    }

    static const std::pair<const char*, std::pair<e_message_variable_type, int32_t>> types[] = {
        {"U8", {MVT_U8, 1}},
        {"U16", {MVT_U16, 2}},
        {"U32", {MVT_U32, 4}},
        {"U64", {MVT_U64, 8}},
        {"S8", {MVT_S8, 1}},
        {"S16", {MVT_S16, 2}},
        {"S32", {MVT_S32, 4}},
        {"S64", {MVT_S64, 8}},
        {"F32", {MVT_F32, 4}},
        {"F64", {MVT_F64, 8}},
        {"ZyVector3", {MVT_ZYVECTOR3, 12}},
        {"ZyVector3d", {MVT_ZYVECTOR3D, 24}},
        {"ZyVector4", {MVT_ZYVECTOR4, 16}},
        {"ZyQuaternion", {MVT_ZYQUATERNION, 12}},
        {"ZyUUID", {MVT_ZYUUID, 16}},
        {"BOOL", {MVT_BOOL, 1}},
        {"IPADDR", {MVT_IP_ADDR, 4}},
        {"IPPORT", {MVT_IP_PORT, 2}}};

    tokens.inc();
    std::string type = tokens.get();
    ZyMessageVariable* varp = nullptr;
    if (type == "Fixed" || type == "Variable")
    {
        tokens.inc();
        std::string size = tokens.get();
        if (!b_positive_integer_ok(size.c_str()))
        {
            parseError("not a legal integer variable size: " + size, tokens);
        }
        varp = new ZyMessageVariable(intern(name), type == "Fixed" ? MVT_FIXED : MVT_VARIABLE,
                                     atoi(size.c_str()));
    }
    else
    {
        for (const auto& [keyword, typeAndSize] : types)
        {
            if (type == keyword)
            {
                varp = new ZyMessageVariable(intern(name), typeAndSize.first, typeAndSize.second);
                break;
            }
        }
        if (!varp)
        {
            parseError("bad variable type:" + type, tokens);
            return nullptr;
        }
    }

    if (!tokens.want("}"))
    {
        parseError("Expecting closing } for variable " + name, tokens);
    }
    return varp;
}
