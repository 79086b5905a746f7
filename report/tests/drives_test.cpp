/*
 * Tests how drive identities become device descriptors, how a SCSI INQUIRY answer is read back
 * into an identity, and how LinuxMachineFacts finds CD-ROM drives in a sysfs-like tree. The last
 * tests give drive letters by device number and cut the list after 'z'. The machine-fact tests
 * build their trees in a TempFolder and point LinuxMachineFacts at them instead of the real system
 * paths.
 */
#include <gtest/gtest.h>

#include "device_descriptor.h"
#include "linux_machine_facts.h"
#include "temp_folder.h"

namespace syslens {
namespace {

TEST(DeviceDescriptor, CarriesTheProductThroughAndCutsWhatDoesNotFit) {
  const std::vector<uint8_t> small = makeDeviceDescriptor({5, true, "ACME", "CD-ROM 52X", "1.00"});
  EXPECT_EQ(productIdentification(small), "CD-ROM 52X");
  EXPECT_LE(small.size(), kDeviceDescriptorCapacity);

  // A product string running past the capacity arrives cut, without its terminating zero.
  const std::string longName(600, 'P');
  const std::vector<uint8_t> cut = makeDeviceDescriptor({5, true, "", longName, "1.00"});
  ASSERT_EQ(cut.size(), kDeviceDescriptorCapacity);
  // The expected text is the first capacity-minus-36 characters, so the product must start 36
  // bytes into the descriptor and fill it to its last byte.
  EXPECT_EQ(productIdentification(cut), longName.substr(0, kDeviceDescriptorCapacity - 36));

  // An empty product must come back empty.
  EXPECT_EQ(productIdentification(makeDeviceDescriptor({5, true, "ACME", "", "1.00"})), "");
}

TEST(DeviceDescriptor, InquiryFieldsKeepTheirPaddingAndShortAnswersShortenThem) {
  // Standard INQUIRY layout: byte 0 is the device type, bit 7 of byte 1 is the removable flag,
  // vendor is bytes 8..15, product is 16..31 and revision is 32..35.
  std::string inquiry(36, ' ');
  inquiry[0] = 0x05;
  inquiry[1] = char(0x80);
  inquiry.replace(8, 8, "ACME    ");
  inquiry.replace(16, 16, "CD-ROM CDU5211  ");
  inquiry.replace(32, 4, "1.0a");
  auto bytes = [](const std::string& s, size_t n) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), n);
  };

  std::optional<DeviceIdentity> full = identityFromInquiry(bytes(inquiry, 36));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->deviceType, 5);
  EXPECT_TRUE(full->removable);
  EXPECT_EQ(full->vendor, "ACME    ");
  EXPECT_EQ(full->product, "CD-ROM CDU5211  ");
  EXPECT_EQ(full->revision, "1.0a");

  // With only 22 bytes the product field keeps bytes 16..21, "CD-ROM", and the revision has no
  // bytes at all. With 12 bytes the product is empty, and with no bytes there is no identity.
  std::optional<DeviceIdentity> shortAnswer = identityFromInquiry(bytes(inquiry, 22));
  ASSERT_TRUE(shortAnswer);
  EXPECT_EQ(shortAnswer->product, "CD-ROM");
  EXPECT_EQ(shortAnswer->revision, "");
  EXPECT_EQ(identityFromInquiry(bytes(inquiry, 12))->product, "");
  EXPECT_FALSE(identityFromInquiry({}));
}

// sr0, sr1, sr2 and sr10 get letters d, e, f and g by number, so sr10 comes after sr2 although it
// sorts before it as text. sr1 uses up 'e' but has no model, vda is not an sr device, and "sr" has
// no number.
TEST(LinuxMachineFacts, LettersDrivesInDeviceOrderAndReadsSysfsWhenTheDeviceIsClosed) {
  TempFolder root;
  // The device nodes are missing, so every identity must come from the sysfs attributes.
  root.write("block/sr10/device/model", "DVD-RAM UJ8A0   \n");
  root.write("block/sr2/device/model", "CD-ROM CDU5211  \n");
  root.write("block/sr0/device/model", "DVD+-RW GH50N\n");
  root.write("block/sr1/device/vendor", "NOMODEL\n");  // keeps its letter, yields no line
  root.write("block/vda/device/model", "disk\n");
  root.write("block/sr/device/model", "not a device number\n");
  std::filesystem::create_directories(root.path() / "dev");

  const LinuxMachineFacts facts((root.path() / "block").string(), (root.path() / "dev").string());
  const std::vector<CdromDrive> drives = facts.cdromDrives();
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].letter, 'd');
  EXPECT_EQ(productIdentification(drives[0].descriptor), "DVD+-RW GH50N");
  EXPECT_EQ(drives[1].letter, 'f');
  EXPECT_EQ(productIdentification(drives[1].descriptor), "CD-ROM CDU5211  ");
  EXPECT_EQ(drives[2].letter, 'g');
  EXPECT_EQ(productIdentification(drives[2].descriptor), "DVD-RAM UJ8A0   ");
}

// Thirty devices sr0..sr29, but letters d..z cover only 'z' - 'd' + 1 = 23 drives, so the last one
// kept is sr22.
TEST(LinuxMachineFacts, GivesNoDrivesPastTheLastLetter) {
  TempFolder root;
  for (int i = 0; i < 30; ++i) {
    root.write("block/sr" + std::to_string(i) + "/device/model", "CD" + std::to_string(i) + "\n");
  }
  const LinuxMachineFacts facts((root.path() / "block").string(), (root.path() / "dev").string());
  const std::vector<CdromDrive> drives = facts.cdromDrives();
  ASSERT_EQ(drives.size(), size_t('z' - kFirstDriveLetter + 1));
  EXPECT_EQ(drives.back().letter, 'z');
  EXPECT_EQ(productIdentification(drives.back().descriptor), "CD22");
}

// A default-constructed object reads the real machine, which has no Windows version and no system
// libraries but does have memory.
TEST(LinuxMachineFacts, HasNoWindowsVersionNorItsLibraries) {
  const LinuxMachineFacts facts;
  EXPECT_EQ(facts.osVersion().platform, OsPlatform::kOther);
  EXPECT_FALSE(facts.systemLibraryVersion("ddraw.dll"));
  EXPECT_FALSE(facts.systemLibraryVersion("d3d9.dll"));
  EXPECT_GT(facts.totalPhysicalMemoryBytes(), 0u);
}

}  // namespace
}  // namespace syslens
