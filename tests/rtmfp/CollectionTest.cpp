/*
 * Exercises a collection that owns its objects and counts the references to them, and an index
 * that maps unique keys to those objects. An object enters through add, and both a handle from ref
 * and an index entry keep it from being removed. Misuse is reported by throwing collection_fail.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rtmfp_collection.h"

namespace {

using rtmfplib::collect::collection_fail;
using rtmfplib::collect::shadow_collection;
using rtmfplib::impl::collect_singlethread_t;

struct session {
    explicit session(int id) : id(id) {}
    int id;
};

TEST(ShadowCollection, ObjectLeavesOnlyWhenNothingRefersToIt) {
    shadow_collection<session> sessions;
    session& added = sessions.add(std::make_unique<session>(7));
    {
        // The inner scope ends the handle's life, which gives the reference back and lets the
        // later remove succeed.
        auto held = sessions.ref(added);
        EXPECT_EQ(held->id, 7);
        EXPECT_EQ(sessions.references(added), 1);
        EXPECT_THROW(sessions.remove(added), collection_fail);
        EXPECT_TRUE(sessions.contains(&added));
    }
    sessions.remove(added);
    EXPECT_TRUE(sessions.empty());
}

TEST(ShadowCollection, UnknownObjectsAreCollectionFailures) {
    shadow_collection<session> sessions;
    session stranger(1);
    EXPECT_THROW(sessions.ref(stranger), collection_fail);
    EXPECT_THROW(sessions.remove(stranger), collection_fail);
    EXPECT_THROW(sessions.add(nullptr), collection_fail);
}

TEST(CollectionIndex, KeysAreUniqueAndHoldTheirObject) {
    shadow_collection<session> sessions;
    // Declared after the collection, so the index is destroyed first, while the objects it refers
    // to still exist.
    collect_singlethread_t<std::string, session> by_tag(sessions);
    session& first = sessions.add(std::make_unique<session>(1));
    session& second = sessions.add(std::make_unique<session>(2));

    by_tag.insert("a", first);
    EXPECT_THROW(by_tag.insert("a", second), collection_fail);
    EXPECT_EQ(by_tag.find("a"), &first);
    EXPECT_EQ(by_tag.find("b"), nullptr);

    // Indexed objects cannot leave the collection under the index.
    EXPECT_THROW(sessions.remove(first), collection_fail);
    // Erasing the key releases the object for removal; the result tells whether the key was
    // present.
    EXPECT_TRUE(by_tag.erase("a"));
    EXPECT_FALSE(by_tag.erase("a"));
    sessions.remove(first);
    EXPECT_EQ(sessions.size(), 1u);
    EXPECT_EQ(second.id, 2);
}

TEST(CollectionIndex, ObjectOutsideItsCollectionIsRefused) {
    shadow_collection<session> sessions;
    collect_singlethread_t<int, session> by_id(sessions);
    session stranger(3);
    EXPECT_THROW(by_id.insert(3, stranger), collection_fail);
    // The refused insert must leave no entry behind.
    EXPECT_EQ(by_id.size(), 0u);
}

}  // namespace
