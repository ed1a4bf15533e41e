/* Zephlink shared database: from schema version 800 to 1000, SQLite. */
/* Written from database/DatabaseVersions.cpp; the tests hold the two to each other. */
/* The widenings and the lower-casing run beside it in the program. */
CREATE INDEX "messages_queue_index" ON "messages" ("carrier", "sent", "scheduled", "lock", "dialer", "priority", "message_id");
CREATE INDEX "messages_transaction_index" ON "messages" ("transaction");
CREATE INDEX "messages_user_index" ON "messages" ("user", "sent", "scheduled");
CREATE INDEX "messages_schedule_index" ON "messages" ("scheduled", "message_id");
CREATE INDEX "messages_station_index" ON "messages" ("station", "date_time_requested");
