// STUB: replaced by the news index.
