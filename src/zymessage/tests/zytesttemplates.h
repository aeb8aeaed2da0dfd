// Test support: templates parsed from a template text, filed by interned name and by number as
// the message system files them, and owned for the test's lifetime.
#pragma once

#include "zymessagebuilder.h"
#include "zymessagereader.h"
#include "zymessagestringtable.h"
#include "zymessagetemplateparser.h"

#include <memory>
#include <string>
#include <vector>

inline const char* zyIntern(const char* name)
{
    return ZyMessageStringTable::getInstance()->getString(name);
}

struct ZyTestTemplates
{
    explicit ZyTestTemplates(const std::string& text)
    {
        ZyTemplateTokenizer tokens(text);
        ZyTemplateParser parser(tokens);
        for (auto it = parser.getMessagesBegin(); it != parser.getMessagesEnd(); ++it)
        {
            mOwned.emplace_back(*it);
            mByName[(*it)->mName] = *it;
            mByNumber[(*it)->mMessageNumber] = *it;
        }
    }

    ZyMessageTemplate* get(const char* name) const
    {
        auto it = mByName.find(zyIntern(name));
        return it == mByName.end() ? nullptr : it->second;
    }

    std::vector<std::unique_ptr<ZyMessageTemplate>> mOwned;
    message_template_name_map_t mByName;
    message_template_number_map_t mByNumber;
};
