// Reading the message template file: a tokenizer of its words and a parser that builds the
// templates. Every fault in the file is fatal: a partial template set is never used.
#pragma once

#include "zymessagetemplate.h"

#include <string>
#include <vector>

bool b_return_alphanumeric_ok(char c);
bool b_return_character_ok(char c);
bool b_return_first_variable_ok(char c);
bool b_return_variable_ok(char c);
bool b_return_signed_integer_ok(char c);
bool b_return_integer_ok(char c);

typedef bool (*parse_check_character_t)(char c);
extern const parse_check_character_t gParseCheckCharacters[6];

/// Matches a token against class letters: a alphanumeric, c letter, f letter or underscore,
/// v letter, digit or underscore, s digit or minus, d digit; "*" repeats the previous class.
bool b_check_token(const char* token, const char* pattern);
bool b_variable_ok(const char* token);
bool b_positive_integer_ok(const char* token);

class ZyTemplateTokenizer
{
public:
    explicit ZyTemplateTokenizer(const std::string& contents);

    void inc();
    void dec();
    std::string get() const;
    /// Moves to the next word when it equals token; otherwise leaves the position as it was.
    bool want(const std::string& token);
    /// Fatal: reports the message with the current position.
    void error(const std::string& message = "generic") const;

    bool atEOF() const { return mCurrent == mTokens.size(); }
    unsigned line() const { return atEOF() ? 0 : mTokens[mCurrent].mLine; }

private:
    struct Token
    {
        std::string mToken;
        unsigned mLine;
    };
    std::vector<Token> mTokens;
    size_t mCurrent = 0;
    bool mStarted = false;
};

class ZyTemplateParser
{
public:
    typedef std::vector<ZyMessageTemplate*>::const_iterator message_iterator;

    /// Parses the whole file; the templates are handed out and owned by whoever adds them.
    explicit ZyTemplateParser(ZyTemplateTokenizer& tokens);

    message_iterator getMessagesBegin() const { return mMessages.begin(); }
    message_iterator getMessagesEnd() const { return mMessages.end(); }
    float getVersion() const { return mVersion; }

    ZyMessageTemplate* parseMessage(ZyTemplateTokenizer& tokens);
    ZyMessageBlock* parseBlock(ZyTemplateTokenizer& tokens);
    ZyMessageVariable* parseVariable(ZyTemplateTokenizer& tokens);

private:
    float mVersion = 0.f;
    std::vector<ZyMessageTemplate*> mMessages;
};
