#include "if_sess_visitor.h"

namespace rtmfplib {

namespace stack_if::st {

void if_sess_visitor_v1::assign(const Interface_Sess_Visitor* other) {
    auto* same_kind = dynamic_cast<const if_sess_visitor_v1*>(other);
    session_ = same_kind ? same_kind->session_ : std::weak_ptr<Interface_Session>();
}

void if_sess_visitor_v1::bind(Interface_Session& session) { session_ = session.shared_from_this(); }

Interface_Session* if_sess_visitor_v1::lock() {
    locked_ = session_.lock();
    return locked_.get();
}

void if_sess_visitor_v1::unlock() { locked_.reset(); }

}  // namespace stack_if::st

namespace stack_if_prototype {

inf_object_impl* inf_object_impl::clone() const {
    auto* copy = new inf_object_impl;
    copy->session_ = session_;
    return copy;
}

}  // namespace stack_if_prototype
}  // namespace rtmfplib
