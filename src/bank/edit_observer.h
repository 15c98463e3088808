/// What a folder edit reports as it goes: the steps of a drevmark command, named after the
/// progress texts drevmark shows for them, each begun and then done (a rename's step is
/// begun when the index is edited and ends with the commit, which is reported), and the one
/// failure drevmark words its own way. A step that raised is not done; nothing is reported
/// after a refusal or a failure. Without an observer a batch reports nothing.
#pragma once

namespace bank {

enum class EditStep {
  Parsing,                // the scan of the index and the slot for the new number
  Renaming,               // a rename: begun, never reported done; the commit ends it
  CheckingCompatibility,  // the new sound's header against the category's sound beside its slot
  ExpandingStream,        // the working copy of the container with the edited indexes
  WritingHeader,          // the new number for the sound's `.hdr`, written once published
  WritingAudio,           // the new sounds' data appended to their audio banks
};

class EditObserver {
 public:
  virtual ~EditObserver() = default;
  virtual void Begin(EditStep step) = 0;
  virtual void Done(EditStep step) = 0;
  /// The edited container cannot be written beside the old one, or cannot replace it. A
  /// failure is raised when this returns; the folder is as it was.
  virtual void ContainerNotReplaced() {}
  /// Every file of the batch is current.
  virtual void Committed() {}
};

}  // namespace bank
