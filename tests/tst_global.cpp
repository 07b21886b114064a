#include "about/global.h"
#include "tests/memoryregistry.h"
#include "tests/registrycases.h"
#include "tests/rowname.h"
#include "app/runtimeerror.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// One stored case in an in-memory registry.
class ReadRegistryValueCase : public RegistryCaseTest<MemoryRegistry>
{
protected:
    void SetUp() override
    {
        const RegistryCase &c = GetParam();
        if (c.stored != RegistryCase::NoKey)
            registry.addKey(Registry::CurrentUser, keyPathOf(c));
        if (c.stored == RegistryCase::Value)
            registry.setValue(Registry::CurrentUser, keyPathOf(c), TestValueName, c.type, c.data);
    }
};

TEST_P(ReadRegistryValueCase, givesResultAndText)
{
    expectWhatTheCaseSays();
}

TEST_P(ReadRegistryValueCase, leavesNoKeyOpen)
{
    try {
        read();
    } catch (const RuntimeError &) {
    }
    EXPECT_EQ(registry.openKeyCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stored, ReadRegistryValueCase, testing::ValuesIn(registryCases()), rowName);

TEST(ReadRegistryValue, noDataIsAnInvalidArgument)
{
    MemoryRegistry registry;
    registry.setValue(Registry::LocalMachine, "Key", "Empty", Registry::TypeString, "");
    std::string text;
    try {
        Global::ReadRegistryValue(registry, Registry::LocalMachine, "Key", "Empty", text);
        FAIL() << "no error raised";
    } catch (const RuntimeError &error) {
        EXPECT_EQ(error.kind(), RuntimeError::InvalidArgument);
    }
}

// The reader asks for the right to query values and nothing more, and offers
// a 1024-byte buffer; both decide what a real registry grants, so they must
// not drift.
TEST(ReadRegistryValue, opensForQueryingOnlyAndQueriesWith1024Bytes)
{
    MemoryRegistry registry;
    registry.setValue(Registry::LocalMachine, "Key", "Name", Registry::TypeString, std::string("x\0", 2));
    std::string text;
    Global::ReadRegistryValue(registry, Registry::LocalMachine, "Key", "Name", text);
    EXPECT_EQ(registry.lastOptions(), 0u);
    EXPECT_EQ(registry.lastAccess(), 0x0001u); // KEY_QUERY_VALUE
    EXPECT_EQ(registry.queriedSizes(), std::vector<std::uint32_t> { 1024 });
}

// A user who may only query a key's values, as a standard user under
// HKEY_LOCAL_MACHINE, reads them all the same.
TEST(ReadRegistryValue, readsAKeyWhoseUserMayOnlyQueryIt)
{
    MemoryRegistry registry;
    registry.grantOnly(0x0001); // KEY_QUERY_VALUE
    registry.setValue(Registry::LocalMachine, "Key", "Name", Registry::TypeString, "C:\\Tools\\tool.exe\0"s);
    std::string text;
    EXPECT_EQ(Global::ReadRegistryValue(registry, Registry::LocalMachine, "Key", "Name", text), -1);
    EXPECT_EQ(text, "C:\\Tools\\tool.exe");
    EXPECT_EQ(registry.openKeyCount(), 0u);
}

// A short 32-bit value reads the zeros of a clean buffer after its bytes,
// however often the reader has run before.
TEST(ReadRegistryValue, shortDwordReadsAgainstZeros)
{
    MemoryRegistry registry;
    registry.setValue(Registry::LocalMachine, "Key", "Long", Registry::TypeString, std::string(1000, '\xff') + '\0');
    registry.setValue(Registry::LocalMachine, "Key", "Short", Registry::TypeDword, "\x02\x01");
    std::string text;
    ASSERT_EQ(Global::ReadRegistryValue(registry, Registry::LocalMachine, "Key", "Long", text), -1);
    ASSERT_EQ(Global::ReadRegistryValue(registry, Registry::LocalMachine, "Key", "Short", text), -1);
    EXPECT_EQ(text, "258");
}

} // namespace
