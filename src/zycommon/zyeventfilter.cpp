// Event filters between a source pump and their listeners.
#include "zyeventfilter.h"

#include <boost/bind/bind.hpp>

ZyEventFilter::ZyEventFilter(ZyEventPump& source, const std::string& name, bool tweak)
    : ZyEventStream(name, tweak),
      // Bound to this filter, a trackable object: the connection expires with the filter.
      mSource(source.listen(getName(), boost::bind(&ZyEventFilter::post, this, boost::placeholders::_1)))
{
}

ZyEventFilter::~ZyEventFilter() = default;
