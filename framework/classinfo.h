#pragma once

// Class identity for explore-object classes: a "class reference" (TExploreClass) that can be
// compared with "is that class or derived from it", named, and asked to construct an instance
// with a parent. Every explore-object class states its identity with MYR_EXPLORE_CLASS(Self,
// Base) in its body; a class that forgets it cannot be used as a class reference (ClassOf and
// TExploreObject::New fail to compile) and is refused at run time by ClassType().

#include <QString>

#include <type_traits>
#include <typeinfo>
#include <utility>

class TExploreObject;

// The common base of the framework's objects, so that a notification can say who sent it.
class TZaVObject {
public:
    virtual ~TZaVObject() = default;
};

class TClassInfo {
public:
    using TFactory = TExploreObject *(*)(TExploreObject *parent);

    TClassInfo(const char *name, const std::type_info &type, const TClassInfo *parent,
               TFactory factory)
        : m_name(name), m_type(&type), m_parent(parent), m_factory(factory)
    {
    }
    TClassInfo(const TClassInfo &) = delete;
    TClassInfo &operator=(const TClassInfo &) = delete;

    // The class name as declared, for example "TDbXMYRAdmin".
    QString ClassName() const { return QString::fromLatin1(m_name); }
    const char *RawName() const { return m_name; }
    const std::type_info &Type() const { return *m_type; }
    const TClassInfo *ParentClass() const { return m_parent; }
    // True when this class is other or derived from it; false for a null other.
    bool InheritsFrom(const TClassInfo *other) const;
    // False for an abstract class or one without a (parent) constructor.
    bool CanCreate() const { return m_factory != nullptr; }
    // Constructs an instance with the parent (linked into the parent's children list, in
    // creation mode, as TExploreObject::New does). EZaVError "Internal error: ..." when the
    // class cannot be created.
    TExploreObject *Create(TExploreObject *parent) const;

    // The factory for T: null unless T is concrete and constructible from a parent.
    template<typename T>
    static constexpr TFactory FactoryFor();

private:
    const char *m_name;
    const std::type_info *m_type;
    const TClassInfo *m_parent;
    TFactory m_factory;
};

// A class reference: null stands for "any class" where the framework allows it.
using TExploreClass = const TClassInfo *;

// True when cls is base or derived from it (a null cls never is).
inline bool ClassInheritsFrom(TExploreClass cls, TExploreClass base)
{
    return cls && cls->InheritsFrom(base);
}

// Class reference of T. Fails to compile when T does not declare MYR_EXPLORE_CLASS itself.
template<typename T>
TExploreClass ClassOf()
{
    static_assert(std::is_same_v<typename T::TZaVSelf, T>,
                  "explore-object class lacks MYR_EXPLORE_CLASS(Self, Base)");
    return &T::StaticClassInfo();
}

// Declares the identity of an explore-object class; place it first in the class body.
// The static_assert catches a macro copied into another class with the old name.
#define MYR_EXPLORE_CLASS(Self, Base)                                                              \
public:                                                                                            \
    using TZaVSelf = Self;                                                                         \
    using TInherited = Base;                                                                       \
    static const TClassInfo &StaticClassInfo()                                                     \
    {                                                                                              \
        static const TClassInfo info(#Self, typeid(Self), &Base::StaticClassInfo(),                \
                                     TClassInfo::FactoryFor<Self>());                              \
        return info;                                                                               \
    }                                                                                              \
    const TClassInfo &ClassInfoImpl() const override                                               \
    {                                                                                              \
        static_assert(std::is_same_v<std::remove_cvref_t<decltype(*this)>, Self>,                  \
                      "MYR_EXPLORE_CLASS names another class");                                    \
        return StaticClassInfo();                                                                  \
    }                                                                                              \
                                                                                                   \
private:

template<typename T>
constexpr TClassInfo::TFactory TClassInfo::FactoryFor()
{
    if constexpr (!std::is_abstract_v<T> && requires(TExploreObject * parent) { new T(parent); }) {
        return
            [](TExploreObject *parent) -> TExploreObject * { return T::template New<T>(parent); };
    } else {
        return nullptr;
    }
}
