// Anchor of the services library; each service lives in its own folder.
