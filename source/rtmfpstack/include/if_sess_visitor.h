#pragma once
#include <memory>

#include "Interface_Session.h"

namespace rtmfplib {

class rtmfp_object {
public:
    virtual ~rtmfp_object() = default;
};

class Interface_Object : public rtmfp_object {
public:
    virtual void release() = 0;
    virtual Interface_Object* clone() const = 0;
};

// A weak handle to an interface session: the session may go while tasks and
// notifications about it are in flight, so they carry one of these and never
// a plain pointer.
class Interface_Sess_Visitor : public Interface_Object {
public:
    Interface_Sess_Visitor* clone() const override = 0;
    // Takes over the other visitor's session (none when given none).
    virtual void assign(const Interface_Sess_Visitor* other) = 0;
    // Refers to the session; raises std::bad_weak_ptr when nothing owns it
    // any more.
    virtual void bind(Interface_Session& session) = 0;
    // The session, held until unlock(), or null when it is gone.
    virtual Interface_Session* lock() = 0;
    virtual void unlock() = 0;
};

namespace stack_if::st {

class if_sess_visitor_v1 : public Interface_Sess_Visitor {
public:
    void assign(const Interface_Sess_Visitor* other) override;
    void bind(Interface_Session& session) override;
    Interface_Session* lock() override;
    void unlock() override;

protected:
    std::weak_ptr<Interface_Session> session_;

private:
    std::shared_ptr<Interface_Session> locked_;
};

}  // namespace stack_if::st

namespace stack_if_prototype {

// A visitor on the heap: release() deletes it.
class inf_object_impl : public stack_if::st::if_sess_visitor_v1 {
public:
    void release() override { delete this; }
    inf_object_impl* clone() const override;
};

// A visitor inside a task or notification, freed with it.
class stack_inf_object_impl : public inf_object_impl {
public:
    void release() override {}
};

}  // namespace stack_if_prototype

namespace stack_if {

// Holds the session a visitor refers to while it is in scope.
class visitor_lock {
public:
    explicit visitor_lock(Interface_Sess_Visitor* visitor) : visitor_(visitor) {
        session_ = visitor_ ? visitor_->lock() : nullptr;
    }
    ~visitor_lock() {
        if (visitor_) visitor_->unlock();
    }
    visitor_lock(const visitor_lock&) = delete;
    visitor_lock& operator=(const visitor_lock&) = delete;

    Interface_Session* session() const { return session_; }

private:
    Interface_Sess_Visitor* visitor_;
    Interface_Session* session_;
};

}  // namespace stack_if
}  // namespace rtmfplib
