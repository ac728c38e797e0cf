// Only a damaged or hand-edited store file holds a record that is not an object (null, a number,
// a text, a list) in place of a task, a subject or an attachment. The views and the store's
// operations step over such a record; the store's map keeps it, and so does the host's copy, so
// that the file is written back as it was read.
export const isRecord = (value) =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

// The attachments of a task that can be shown, as [identifier, attachment record] pairs in the
// order of its attachment map; none when `attachments` itself is not an object.
export function attachmentsOf(task) {
  const attachments = task.attachments;
  if (!isRecord(attachments)) return [];
  return Object.entries(attachments).filter(([, attachment]) => isRecord(attachment));
}
