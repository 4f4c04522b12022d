/*
 * Ties a temporary folder to a File Manager volume for the life of an object. The constructor
 * mounts a FAT file system on the folder when asked, then declares the folder. The destructor
 * unmounts the volume before the FAT mount and the folder go.
 */
#include "support/TestVolume.h"

#include <stdexcept>

#include "support/Failure.h"
#include "support/FatMount.h"

namespace QVTest {

TestVolume::TestVolume(const Options& options) {
    if (options.fat) mFat = std::make_unique<FatMount>(mFolder.Path());
    FM::DeclareOptions declare;
    declare.name = options.name;
    declare.readOnly = options.readOnly;
    declare.capacity = options.capacity;
    declare.refusesGrowingTruncate = options.refusesGrowingTruncate;
    mRef = FM::DeclareVolume(mFolder.Path(), declare);
    // The destructor does not run after this throw, but the members already built are still
    // destroyed.
    if (mRef == 0) throw std::runtime_error("cannot declare " + mFolder.Path() + " as a volume");
}

TestVolume::~TestVolume() {
    // A file still open on the volume is a leak of the code under test.
    if (FM::Unmount(mRef) == FM::fBsyErr) ReportFailure("a file on the test volume is still open");
}

std::string TestVolume::Name() const {
    FM::VolumeInfo info;
    return FM::GetVolumeInfo(mRef, info) == FM::noErr ? info.name : std::string();
}

std::string TestVolume::FatProblem() const { return mFat ? mFat->Problem() : std::string(); }

std::string TestVolume::CheckFat() const { return mFat ? mFat->CheckAndRemount() : "not a FAT volume"; }

}  // namespace QVTest
