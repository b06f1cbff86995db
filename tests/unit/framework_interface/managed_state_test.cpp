/*
 * Tests ManagedState's typed access and the AppHandle::state lookup built on it, through
 * FakeAppHandle. A ManagedState holds a shared PetRecord, and get_if<T> returns it only when T is
 * that type, or its const form, and returns nullptr otherwise. The app-level state<T>() gives a
 * reference to the very object that was managed. Asking it for another type, or asking when
 * nothing was managed, ends the program with a message that names the requested type and the one
 * that is held.
 */
#include "framework/managed_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/fake_app_handle.h"

namespace nibblet::framework {
namespace {

struct PetRecord {
  int inputs = 0;
};

TEST(ManagedState, HandsOutTheObjectOnlyAsTheTypeItWasManagedAs) {
  auto record = std::make_shared<PetRecord>();
  // Built from a shared_ptr<PetRecord>, so PetRecord is the only type get_if will hand the object
  // out as. A default-constructed ManagedState holds nothing and gives nullptr for every type.
  const ManagedState held(record);
  EXPECT_EQ(held.get_if<PetRecord>(), record.get());
  EXPECT_EQ(held.get_if<const PetRecord>(), record.get());
  EXPECT_EQ(held.get_if<int>(), nullptr);
  EXPECT_EQ(held.get_if<std::string>(), nullptr);
  EXPECT_EQ(ManagedState().get_if<PetRecord>(), nullptr);
}

TEST(AppHandleState, GivesTheManagedObject) {
  testing::FakeAppHandle app;
  auto record = std::make_shared<PetRecord>();
  app.manage(ManagedState(record));
  // The write lands in the record the test still holds, which shows that state<T>() returns the
  // managed object itself and not a copy.
  app.state<PetRecord>().inputs = 7;
  EXPECT_EQ(record->inputs, 7);
  EXPECT_EQ(&app.state<PetRecord>(), record.get());
}

TEST(AppHandleStateDeathTest, AnotherTypeEndsTheProgramNamingBothTypes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::FakeAppHandle app;
  app.manage(ManagedState(std::make_shared<PetRecord>()));
  // The requested type's name appears as the compiler prints it, and std::string may print with or
  // without libstdc++'s __cxx11 namespace, so that part is optional. The held type is named with
  // its anonymous namespace.
  EXPECT_DEATH(app.state<std::string>(),
               "AppHandle::state<std::(__cxx11::)?basic_string<char.*>\\(\\): the managed state "
               "is a nibblet::framework::\\(anonymous namespace\\)::PetRecord");
  EXPECT_DEATH(app.state<int>(),
               "AppHandle::state<int>\\(\\): the managed state is a "
               "nibblet::framework::\\(anonymous namespace\\)::PetRecord");
}

// No manage() call is made, so the lookup has nothing to compare against.
TEST(AppHandleStateDeathTest, NoManagedStateEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::FakeAppHandle app;
  EXPECT_DEATH(app.state<PetRecord>(),
               "AppHandle::state<nibblet::framework::\\(anonymous namespace\\)::PetRecord>\\(\\): "
               "no state is managed");
}

}  // namespace
}  // namespace nibblet::framework
