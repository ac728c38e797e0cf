// The Linux window and web view arrive with the start-up work.
