#pragma once

// Where the benchmarks keep what they write: the temporary folder and the
// settings, cache, state and runtime folders point into the build folder,
// as the tests' do, so that no benchmark reads or leaves anything in the
// user's folders (an import writes its table's redo record into the state
// folder).

namespace QVBench {

// Call first in main, before anything reads the environment.
void KeepFilesInBuildFolder();

}  // namespace QVBench
