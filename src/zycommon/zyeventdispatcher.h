// Event dispatchers: a table from operation name to a callable, with its description and the
// shape its request must have; a dispatch listener is such a table that is also a pump, so
// that posting a request on the pump calls the operation and sends its reply.
//
//   class Clock : public ZyDispatchListener { ... add("now", "the time", &Clock::now); ... };
//   ZyEventPumps::instance().post("clock", zysd::map("op", "now", "reply", "mine"));
#pragma once

#include "zyerror.h"
#include "zyevents.h"
#include "zyexception.h"
#include "zysd.h"

#include <boost/fiber/fss.hpp>

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

class ZyEventDispatcher
{
    ZY_LOG_CLASS(ZyEventDispatcher);

public:
    class DispatchEntry;
    typedef std::map<std::string, std::unique_ptr<DispatchEntry>> DispatchMap;

    class DispatchError : public ZyException
    {
    public:
        using ZyException::ZyException;
    };
    /// No operation of the requested name exists.
    class DispatchMissing : public DispatchError
    {
    public:
        using DispatchError::DispatchError;
    };

    typedef std::function<ZySD(const ZySD&)> Callable;

    ZyEventDispatcher(const std::string& desc, const std::string& key, const std::string& argskey = "args");
    virtual ~ZyEventDispatcher();
    ZyEventDispatcher(const ZyEventDispatcher&) = delete;
    ZyEventDispatcher& operator=(const ZyEventDispatcher&) = delete;

    /// Registers a callable taking the request; one that returns nothing gives an undefined
    /// result. A name already taken keeps its first operation.
    template <typename CALLABLE>
    void add(const std::string& name, const std::string& desc, CALLABLE&& callable, const ZySD& required = ZySD())
    {
        if constexpr (std::is_void_v<std::invoke_result_t<CALLABLE&, const ZySD&>>)
        {
            addZySD(name, desc,
                    [callable = std::forward<CALLABLE>(callable)](const ZySD& event) mutable {
                        callable(event);
                        return ZySD();
                    },
                    required);
        }
        else
        {
            addZySD(name, desc, Callable(std::forward<CALLABLE>(callable)), required);
        }
    }

    /// Registers a member function of this dispatcher's own class; the result is undefined.
    template <class CLASS>
    void addMethod(const std::string& name, const std::string& desc, void (CLASS::*method)(const ZySD&),
                   const ZySD& required = ZySD())
    {
        CLASS* object = ownObject<CLASS>(name);
        addZySD(name, desc, [object, method](const ZySD& event) { (object->*method)(event); return ZySD(); },
                required);
    }
    template <class CLASS>
    void addMethod(const std::string& name, const std::string& desc, void (CLASS::*method)(const ZySD&) const,
                   const ZySD& required = ZySD())
    {
        const CLASS* object = ownObject<CLASS>(name);
        addZySD(name, desc, [object, method](const ZySD& event) { (object->*method)(event); return ZySD(); },
                required);
    }

    /// The form every registration ends in.
    void addZySD(const std::string& name, const std::string& desc, const Callable& callable,
                 const ZySD& required = ZySD());

    /// Calls the operation that request[key] names: false when there is none, true after the
    /// call; every other failure throws. The result is dropped.
    [[nodiscard]] bool try_call(const ZySD& event) const;

    /// {"required", "name", "desc"} of an operation; undefined when there is none.
    ZySD getMetadata(const std::string& name) const;
    /// The request member that names the operation.
    const std::string& getDispatchKey() const { return mKey; }

    /// Iteration: (name, description) of every operation in ascending name order.
    class const_iterator
    {
    public:
        typedef std::pair<std::string, std::string> value_type;
        explicit const_iterator(DispatchMap::const_iterator at) : mAt(at) {}
        value_type operator*() const;
        const_iterator& operator++()
        {
            ++mAt;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return mAt == other.mAt; }

    private:
        DispatchMap::const_iterator mAt;
    };
    const_iterator begin() const { return const_iterator(mDispatch.begin()); }
    const_iterator end() const { return const_iterator(mDispatch.end()); }

    /// The dispatcher's class, its description in parentheses, then its state on this fiber.
    friend std::ostream& operator<<(std::ostream& out, const ZyEventDispatcher& self);

    /// Logs the message (the printed dispatcher, ": ", the parts) and throws it as EXCEPTION.
    template <typename EXCEPTION = DispatchError, typename... ARGS> [[noreturn]] void callFail(ARGS&&... args) const
    {
        std::ostringstream out;
        out << *this << ": ";
        (out << ... << std::forward<ARGS>(args));
        throwFail<EXCEPTION>(out.str());
    }
    /// Logs the parts, joined, and throws them as EXCEPTION.
    template <typename EXCEPTION = DispatchError, typename... ARGS> [[noreturn]] static void sCallFail(ARGS&&... args)
    {
        std::ostringstream out;
        (out << ... << std::forward<ARGS>(args));
        throwFail<EXCEPTION>(out.str());
    }

    /// One operation of the table.
    class DispatchEntry
    {
    public:
        DispatchEntry(const ZyEventDispatcher* parent, const std::string& desc) : mParent(parent), mDesc(desc) {}
        virtual ~DispatchEntry() = default;
        virtual ZySD call(const std::string& context, const ZySD& event) const = 0;
        virtual ZySD getMetadata() const = 0;

        const ZyEventDispatcher* mParent;
        std::string mDesc;
    };

    /// An operation with its callable and the shape its request must have.
    class ZySDDispatchEntry : public DispatchEntry
    {
    public:
        ZySDDispatchEntry(const ZyEventDispatcher* parent, const std::string& desc, const Callable& func,
                          const ZySD& required)
            : DispatchEntry(parent, desc), mFunc(func), mRequired(required)
        {
        }
        ZySD call(const std::string& context, const ZySD& event) const override;
        ZySD getMetadata() const override;

        Callable mFunc;
        ZySD mRequired;
    };

protected:
    /// Calls the named operation; `key` only shapes the failure messages and the state text.
    ZySD try_call(const std::string& key, const std::string& name, const ZySD& event) const;

    /// Sets the state text for this fiber unless one is set; clears it only if it set it.
    class SetState
    {
    public:
        SetState(const ZyEventDispatcher& dispatcher, const std::string& state);
        virtual ~SetState();
        SetState(const SetState&) = delete;
        SetState& operator=(const SetState&) = delete;

    private:
        const ZyEventDispatcher& mDispatcher;
        bool mSet = false;
    };

    std::string mDesc;
    std::string mKey;
    std::string mArgskey;

private:
    template <class CLASS> CLASS* ownObject(const std::string& name)
    {
        CLASS* object = dynamic_cast<CLASS*>(this);
        if (!object)
        {
            ZY_ERRS("ZyEventDispatcher") << "method for operation " << name << " is not of this dispatcher's class"
                                         << ZY_ENDL;
        }
        return object;
    }

    template <typename EXCEPTION> [[noreturn]] static void throwFail(const std::string& message)
    {
        logFail(message);
        ZY_THROW(EXCEPTION(message));
    }
    static void logFail(const std::string& message);

    DispatchMap mDispatch;
    mutable boost::fibers::fiber_specific_ptr<std::string> mState;
};

/// A dispatcher that is also a stream pump listening to itself: a request posted on the pump
/// calls one operation, or several (request[key] a map or an array), and sends the reply.
class ZyDispatchListener : public ZyEventDispatcher, public ZyEventStream
{
    ZY_LOG_CLASS(ZyDispatchListener);

public:
    ZyDispatchListener(const std::string& pumpname, const std::string& key);
    ~ZyDispatchListener() override;

    /// The request key that names the reply pump.
    static const std::string mReplyKey;

private:
    bool process(const ZySD& event) const;
    void call_one(const ZySD& event) const;
    void call_map(const ZySD& reqmap, const ZySD& event) const;
    void call_array(const ZySD& reqarray, const ZySD& event) const;

    ZyTempBoundListener mBoundListener;
};
